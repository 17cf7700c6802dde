#include "Orvelline/app/Shell.hpp"

#include "Orvelline/app/ProcessValues.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/Responsiveness.hpp"
#include "Orvelline/foundation/StallLedger.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv {

void Shell::applicationWillFinishLaunching() {
    StallLedger::start(); // first: nothing runs before the ledger watches
}

void Shell::applicationDidFinishLaunching() {
    Responsiveness::start();
    // The launch counts as finished at the first main-loop turn after this callback.
    platform::MainLoop::post([] { StallLedger::markLaunched(); });
    const double now = platform::Clock::wall();
    platform::dispatchGlobal(platform::QoS::Utility,
                             [dir = SUPPORT_DIR, now] { EventLog::sweepInterruptedWrites(dir, 600, now); });
    Stats::record("app.launch");
}

void Shell::applicationWillTerminate() {
    StallLedger::flushNow();
    Stats::flushNow();
}

} // namespace orv
