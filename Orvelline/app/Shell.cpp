#include "Orvelline/app/Shell.hpp"

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/bar/CurtainAutoClose.hpp"
#include "Orvelline/bar/HideItem.hpp"
#include "Orvelline/bar/LogoLook.hpp"
#include "Orvelline/bar/RemoteCollapse.hpp"
#include "Orvelline/bar/GlyphArchive.hpp"
#include "Orvelline/bar/GlyphCapture.hpp"
#include "Orvelline/bar/GlyphStore.hpp"
#include "Orvelline/bar/ItemText.hpp"
#include "Orvelline/bar/Permissions.hpp"
#include "Orvelline/bar/Reveal.hpp"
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
#include "Orvelline/settings/IconPlan.hpp"
#include "Orvelline/settings/SettingsBridge.hpp"
#include "platform/host/Host.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/ui/MenuBridge.hpp"
#include "platform/ui/WindowServerStatusBarHost.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv {

void Shell::applicationWillFinishLaunching() {
    StallLedger::start(); // first: nothing runs before the ledger watches
}

void Shell::applicationDidFinishLaunching() {
    AccountGate::openForTheRunningApp(); // only the running application posts notices
    if (watchMainThread) Responsiveness::start();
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
    startCurtain();

    platform::MainLoop::postAfter(20, [] { AutoSpacing::reconcile(); });

    armRemoteVerbs();
    startPhotographs();
}

void Shell::startPhotographs() {
    // The running app alone writes the live archive; command-line runs read it.
    GlyphArchive::claimLiveFolder();
    Permissions::glyphCountSource = [] { return GlyphStore::shared().count(); };
    // Until a board asks after each snapshot, the launch asks once; forced, as
    // a fresh Mac has no validated capture yet, and without opening the curtain.
    platform::MainLoop::postAfter(3, [] { GlyphStore::shared().refreshIfStale(std::nullopt, true, false); });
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
    RemoteCollapse::armVerb({[] { return HideItem::collapsed(); },
                             [](bool c) { HideItem::setCollapsed(c, StageCause::collapse); },
                             [] { return LogoLook::quiet; }, [](bool q) { LogoLook::quiet = q; }});
    RemoteVerb::arm(center);
}

void Shell::startCurtain() {
    std::string error;
    if (!platform::ui::WindowServerStatusBarHost::install(ORVELLINE_BUNDLE(), APP_NAME, &error))
        platform::host::systemLog("Orvelline: the window server did not take this process: " + error);
    platform::ui::MenuBridge::install();
    // The always-hidden pair defaults on when the saved plan has always-hidden items.
    HideItem::registerTwoDividerDefault(IconPlan::load());
    hideItem_ = std::make_shared<HideItem>();
    std::weak_ptr<HideItem> weak = hideItem_;
    SettingsBridge::syncHide = [weak] {
        if (auto h = weak.lock()) h->sync();
    };
    SettingsBridge::rebuildHide = [weak] {
        if (auto h = weak.lock()) h->rebuild();
    };
    CurtainAutoClose::closeCurtain = [weak] {
        if (auto h = weak.lock()) h->closeCurtainIfOpen();
    };
    hideItem_->sync();
    revealWatcher_ = std::make_shared<RevealWatcher>();
    std::weak_ptr<RevealWatcher> reveal = revealWatcher_;
    SettingsBridge::syncReveal = [reveal] {
        if (auto r = reveal.lock()) r->sync();
    };
    platform::MainLoop::postAfter(6, [reveal] {
        if (auto r = reveal.lock()) r->sync();
    });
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
    // The app's items leave the shared bar with it; their seats stay.
    (void)platform::ws::WindowServer::shared().unregisterProcess(platform::host::pid());
}

} // namespace orv
