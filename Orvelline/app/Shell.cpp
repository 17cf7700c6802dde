#include "Orvelline/app/Shell.hpp"

#include "Orvelline/app/ProcessValues.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv {

void Shell::applicationWillFinishLaunching() {}

void Shell::applicationDidFinishLaunching() {
    const double now = platform::Clock::wall();
    platform::dispatchGlobal(platform::QoS::Utility,
                             [dir = SUPPORT_DIR, now] { EventLog::sweepInterruptedWrites(dir, 600, now); });
    Stats::record("app.launch");
}

void Shell::applicationWillTerminate() { Stats::flushNow(); }

} // namespace orv
