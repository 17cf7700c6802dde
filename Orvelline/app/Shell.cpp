#include "Orvelline/app/Shell.hpp"

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/bar/ItemText.hpp"
#include "Orvelline/bar/OwnItems.hpp"
#include "Orvelline/bar/RemoteReseat.hpp"
#include "Orvelline/bar/RemoteVerb.hpp"
#include "Orvelline/bar/Spacing.hpp"
#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/Responsiveness.hpp"
#include "Orvelline/foundation/StallLedger.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/layout/DividerApplier.hpp"
#include "Orvelline/layout/StageGuard.hpp"
#include "platform/host/Host.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv {

void Shell::applicationWillFinishLaunching() {
    StallLedger::start(); // first: nothing runs before the ledger watches
}

void Shell::applicationDidFinishLaunching() {
    AccountGate::openForTheRunningApp(); // only the running application posts notices
    Responsiveness::start();
    // The launch counts as finished at the first main-loop turn after this callback.
    platform::MainLoop::post([] { StallLedger::markLaunched(); });
    const double now = platform::Clock::wall();
    platform::dispatchGlobal(platform::QoS::Utility,
                             [dir = SUPPORT_DIR, now] { EventLog::sweepInterruptedWrites(dir, 600, now); });
    Stats::record("app.launch");

    // Seats are cleaned before any own status item exists.
    OwnItems::scrubImpossibleDragMarks();
    OwnItems::restoreEatenSeats();
    OwnItems::enforceDividerPairs();
    guardControlSeats();

    platform::MainLoop::postAfter(20, [] { AutoSpacing::reconcile(); });

    armRemoteVerbs();
}

void Shell::armRemoteVerbs() {
    // Only the holder of the app's socket answers; a second copy stays deaf
    // so no request is answered twice.
    auto& center = platform::DistributedNotificationCenter::defaultCenter();
    if (!center.claimAppSocket(ORVELLINE_BUNDLE())) {
        platform::host::systemLog("Orvelline: another copy holds the app's socket (or the notification folder is "
                                  "unusable: " + center.openError() + "), so remote verbs are not armed here.");
        return;
    }
    DividerApplier::armVerb();
    RemoteReseat::armVerb();
    RemoteVerb::arm(center);
}

void Shell::guardControlSeats() {
    const auto seats = OwnItems::currentSeats();
    const auto swallowed = StageGuard::swallowedControls(seats);
    if (!swallowed.empty()) {
        platform::host::systemLog("Orvelline: launch found " + ItemText::joined(swallowed) +
                                  " seated behind a curtain; reseating onto the main stage before creation.");
        Stats::record("layout.control_guard");
    } else if (!StageGuard::tiedControls(seats).empty()) {
        Stats::record("layout.control_guard.tie_normalized");
    } else {
        return;
    }
    OwnItems::forceSeedControlSeats();
}

void Shell::applicationWillTerminate() {
    StallLedger::flushNow();
    Stats::flushNow();
    OwnItems::snapshotSeats();
}

} // namespace orv
