#include "Orvelline/app/Shell.hpp"
#include "Orvelline/app/LaunchDefaults.hpp"
#include "Orvelline/app/LayoutSyncWiring.hpp"
#include "Orvelline/app/SettingsSyncWiring.hpp"

#include <cstdio>
#include <set>

#include "platform/privacy/Privacy.hpp"

#include "Orvelline/glyphs/GlyphCapture.hpp"
#include "Orvelline/conceal27/OwnWork.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/CensusMenu.hpp"
#include "Orvelline/glyphs/GlyphArchive.hpp"
#include "Orvelline/glyphs/GlyphStore.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/census/ItemText.hpp"
#include "Orvelline/curtain/LogoLook.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/permissions/PermissionState.hpp"
#include "Orvelline/verbs/RemoteCollapse.hpp"
#include "Orvelline/verbs/RemoteReseat.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "Orvelline/curtain/Reveal.hpp"
#include "Orvelline/census/RunningApps.hpp"
#include "Orvelline/census/Spacing.hpp"
#include "Orvelline/boards/BucketController.hpp"
#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/boards/BoardVerbs.hpp"
#include "Orvelline/boards/DriftWatch.hpp"
#include "Orvelline/boards/LayoutRenderVerb.hpp"
#include "Orvelline/barstate/HandMoves.hpp"
#include "Orvelline/power/PowerPolicy.hpp"
#include "Orvelline/clock/ClockHandoff.hpp"
#include "Orvelline/clock/ClockItem.hpp"
#include "Orvelline/weather/WeatherItem.hpp"
#include "Orvelline/bluetooth/BluetoothItem.hpp"
#include "Orvelline/battery/BatteryItem.hpp"
#include "Orvelline/battery/BatteryVerb.hpp"
#include "Orvelline/readouts/MetricsItem.hpp"
#include "Orvelline/readouts/CombinedItem.hpp"
#include "Orvelline/feedback/Feedback.hpp"
#include "Orvelline/feedback/FeedbackDelivery.hpp"
#include "Orvelline/feedback/FeedbackReporter.hpp"
#include "Orvelline/account/AccountGate.hpp"
#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "Orvelline/system/AppPresence.hpp"
#include "Orvelline/system/FocusGate.hpp"
#include "Orvelline/migration/OrvellineReconnect.hpp"
#include "Orvelline/system/LoginItem.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/Responsiveness.hpp"
#include "Orvelline/foundation/StallLedger.hpp"
#include "Orvelline/foundation/StallWatch.hpp"
#include "Orvelline/system/TouchReady.hpp"
#include "Orvelline/system/WindowCommands.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/restore/ArrangementKeeper.hpp"
#include "Orvelline/restore/BarPositions.hpp"
#include "Orvelline/restore/BootReport.hpp"
#include "Orvelline/restore/LaunchStage.hpp"
#include "Orvelline/restore/LayoutRestore.hpp"
#include "Orvelline/boards/DividerApplier.hpp"
#include "Orvelline/boards/RowDrag.hpp"
#include "Orvelline/boards/SecondRowRender.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/notify/AppEvents.hpp"
#include "Orvelline/restore/StageGuard.hpp"
#include "Orvelline/carryover/LegacyIdentity.hpp"
#include "Orvelline/permissions/LaunchDecision.hpp"
#include "Orvelline/permissions/LossNotice.hpp"
#include "Orvelline/permissions/StaleRecheck.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/wizard/OrvellineWizardConfig.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/rules/RulesRunner.hpp"
#include "Orvelline/settings/ArrangementVerb.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/profiles/OwnSeats.hpp"
#include "Orvelline/profiles/EditCarry.hpp"
#include "Orvelline/profiles/ProfileWatcher.hpp"
#include "Orvelline/profiles/SetupPlans.hpp"
#include "Orvelline/readouts/MacModel.hpp"
#include "Orvelline/wifi/AppleWiFiIcon.hpp"
#include "Orvelline/wifi/RoutePeer.hpp"
#include "Orvelline/wifi/WiFiItem.hpp"
#include "Orvelline/wifi/WiFiVerbs.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/host/Host.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Menu.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "platform/ui/MenuBridge.hpp"
#include "platform/ui/WindowServerWindows.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/ui/WindowServerStatusBarHost.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv {

std::shared_ptr<Shell> Shell::make() { return std::shared_ptr<Shell>(new Shell()); }

Shell::Shell()
    : censusMenu_(CensusMenu::make()), rules_(RulesRunner::make()), rulesMenu_(platform::ui::Menu::make("Rules")),
      launchedAt_(platform::Clock::wall()) {
    enableLoginItemAfterMove = []() -> std::optional<std::string> {
        if (!LoginItem::isRegistrableIdentity() || LoginItem::isEnabled()) return std::nullopt;
        return LoginItem::set(true).second;
    };
}

Shell::~Shell() {
    for (const auto token : {settledToken_, settledAsBeforeToken_})
        if (token) platform::NotificationCenter::defaultCenter().removeObserver(platform::ObserverToken(token));
    if (appsToken_) platform::NotificationCenter::workspace().removeObserver(platform::ObserverToken(appsToken_));
}

void Shell::later(double seconds, void (Shell::*fn)()) {
    std::weak_ptr<Shell> weak = weak_from_this();
    platform::MainLoop::postAfter(seconds, [weak, fn] {
        if (auto self = weak.lock()) ((*self).*fn)();
    });
}

void Shell::applicationWillFinishLaunching() {
    StallLedger::start(); // first: nothing runs before the ledger watches
    // Reading the fonts takes seconds on a loaded machine: done meanwhile off
    // the main thread, so the first text drawn finds them ready.
    platform::dispatchGlobal(platform::QoS::UserInitiated, [] { (void)platform::fonts::ensureConfigured(); });
    // Our own signature's team and requirement, each read once per process:
    // the requirement hashes the bundle, seconds on a loaded machine.
    platform::dispatchGlobal(platform::QoS::UserInitiated, [] {
        (void)QVPermissionState::ownTeamID();
        (void)platform::privacy::ownRequirement();
    });
    // A login item is opened with the open-application event marked as such.
    const auto event = platform::ui::Application::launchEvent();
    launchedAtLogin_ = event && event->eventID == "oapp" && event->launchedAs == "lgit";
    // The updater leaves this mark after it swapped the bundle.
    relaunchedByUpdater_ = platform::Defaults::standard().getString("QVUpdateJustUpdatedTo").has_value();

    auto& presence = AppPresence::shared();
    presence.appName = APP_NAME;
    std::weak_ptr<Shell> weak = weak_from_this();
    presence.openMainWindow = [] { SettingsWindowController::shared().showMainWindow(); };
    presence.openSettings = [weak] {
        if (auto self = weak.lock()) self->openSettings();
    };
    presence.setStatusItemVisible = [weak](bool visible) {
        if (auto self = weak.lock(); self && self->item_) self->item_->setVisible(visible);
    };
    platform::ui::Application::shared().shouldHandleReopen = [weak](bool hasVisibleWindows) {
        auto self = weak.lock();
        return self ? self->applicationShouldHandleReopen(hasVisibleWindows) : true;
    };
    presence.launch();
}

bool Shell::logoHiddenByChoice() { return !showsMenuBar(AppPresence::shared().choice()); }

bool Shell::applicationShouldHandleReopen(bool) {
    const double age = platform::Clock::wall() - launchedAt_;
    if (PresenceRules::acceptsReopen(age, platform::ui::Application::shared().isActive())) {
        FocusGate::whenPersonOpened("reopen", [] { AppPresence::shared().showWindowNow(); });
    } else {
        char line[96];
        std::snprintf(line, sizeof line, "Orvelline: reopen ignored inside the %.0fs login race",
                      PresenceRules::loginRaceSeconds);
        platform::host::systemLog(line);
    }
    return true;
}

namespace {

// What a launch a person asked for shows: the permission wizard when it is
// needed. `afterClick`: the launch was in the background and the person has
// now clicked the logo, so the look starts at once.
void offerLaunchWindow(bool afterClick) { QVPermissionWizard::presentIfNeeded(afterClick ? 0 : 1.5); }


} // namespace

void Shell::applicationDidFinishLaunching() {
    TouchReady::install("Orvelline", true, true);
    // The feedback keys: command-line runs never come here, so their sends
    // fail as not configured.
    Feedback::setAppKey("trovanel");
    Feedback::setIngestKey(Feedback::ingestKeyFromDefaults());
    if (watchMainThread) Responsiveness::start();
    // The launch counts as finished at the first main-loop turn after this callback.
    platform::MainLoop::post([] { StallLedger::markLaunched(); });
    RunningApps::start();
    const double now = platform::Clock::wall();
    // Writes a kill cut short leave their temporaries beside the support files,
    // the preference file and the simulated Mac's state files.
    platform::dispatchGlobal(platform::QoS::Utility, [dir = SUPPORT_DIR, now] {
        EventLog::sweepInterruptedWrites(dir, 600, now);
        EventLog::sweepInterruptedWrites(platform::defaults::preferencesFolder(), 600, now,
                                         std::string(ORVELLINE_BUNDLE_ID) + ".");
        EventLog::sweepInterruptedWrites(platform::fs::simmacRoot(), 600, now);
    });
    // The permission wizard: every decision goes to the event log too.
    QVPermissionWizard::onDecision = [](const std::string& line) { EventLog::record("wizard.decision", line); };
    OrvellinePermissionWizard::configure(true);
    OrvellineReconnect::configure();
    handOverFormerIdentity();
    // Every launch: an install a cut-off swap left empty gets its previous
    // bundle back; a copy that is not the installed one withdraws its own
    // login item; the installed one retires the records other copies left.
    (void)LoginItem::repairCutOffInstalls();
    LoginItem::selfHealForeignRegistration();
    LoginItem::retireForeignRecords();
    if (!twinDoctor()) {
        platform::MainLoop::stop();
        return;
    }
    // The feedback hub's watcher, reward wording and resends: only a copy
    // that stays, so a second one that stops fetches and sends nothing.
    FeedbackReporter::shared().activate();
    Feedback::scheduleOutboxResend(30); // reports an earlier run left behind
    Feedback::startOutboxRetries();
    LaunchDefaults::registerAll();
    // Counted once this process is the application: a run that ends at the
    // twin check leaves no work on the statistics queue behind it.
    Stats::record("app.launch");
    cleanSeats();
    RowDrag::shared().sync(); // after the seats, before the remote verbs
    armRemoteVerbs();
    armWatchers();
    BootReport::arm(); // the bar as it settles, at 15, 60 and 180 s
    launchOwnItems();
    startPhotographs();
    // The post-boot restore pass: other apps' items settle over the first minute.
    LayoutRestore::armPostBootPass(45);
    // The logo exists now: a surfaced permission loss marks it.
    QVLossNotice::onLossMarkChanged = [weak = std::weak_ptr<Shell>(weak_from_this())](const std::set<std::string>& ids) {
        if (auto self = weak.lock()) self->showPermissionLossMark(ids);
    };
    startPermissionRecheck();
    decideLaunchWindow();
}

void Shell::startPermissionRecheck() {
    if (permissionRecheckTimer_) return;
    permissionRecheckTimer_ = platform::MainLoop::repeating(3, [] {
        bool capable = true;
        for (const auto& p : OrvellinePermissionWizard::permissions()) {
            if (p.isOptional || !p.probe) continue;
            if (!p.probe()) {
                capable = false;
                break;
            }
        }
        QVPermissionWizard::StaleRecheck::tick(capable, platform::Clock::wall());
    });
}

// A window at launch only when a person opened the app; otherwise it waits
// for the next click on the logo, which brings the app forward (a click on a
// menu-bar item alone does not activate it). The reconnect page after a move
// to another Mac comes first; the permission wizard only when it showed
// nothing, and never for a launch at login or by the updater.
void Shell::decideLaunchWindow() {
    const bool quiet = launchedAtLogin_ || relaunchedByUpdater_;
    if (quiet) {
        EventLog::record("wizard.decision", std::string("quiet check: launched ") +
                                                (launchedAtLogin_ ? "at login" : "by the updater") +
                                                "; no window, a confirmed loss shows a mark and one notice");
        QVPermissionWizard::checkQuietly(1.5);
    }
    FocusGate::whenPersonOpened(
        "launch window",
        [quiet] {
            if (!OrvellineReconnect::presentIfMoved(false) && !quiet) offerLaunchWindow(false);
        },
        [quiet] {
            // The wizard restarted the app in the middle of setup: its window
            // comes back without waiting for a click.
            if (!quiet && QVPermissionWizard::midSetupRelaunchPending(platform::Clock::wall())) {
                offerLaunchWindow(false);
                return;
            }
            FocusGate::holdForNextClick([quiet] {
                if (OrvellineReconnect::presentIfMoved(true) || quiet) return;
                platform::ui::Application::shared().activate(true);
                offerLaunchWindow(true);
            });
        });
}

bool Shell::openURLs(const std::vector<std::string>& urls) {
    // Only the account kit takes the app's own addresses: its sign-in return.
    for (const auto& url : urls)
        if (AccountGate::handleBrowserCallback(url)) return true;
    return false;
}

// Only on the launch that just migrated from the former product: its sign-in
// items come over first (never with a keychain dialog), and the lines go to
// the migration log.
void Shell::handOverFormerIdentity() {
    if (!LegacyIdentity::hadPreviousInstall) return;
    std::vector<std::string> lines{AccountGate::carryPreMoveSignIn()};
    if (enableLoginItemAfterMove)
        if (auto outcome = enableLoginItemAfterMove()) lines.push_back("login item: " + *outcome);
    LegacyIdentity::log(lines);
}

void Shell::cleanSeats() {
    // Seats are cleaned before any own status item exists, after a display
    // switch the last run was ended in has put the new setup's seats in.
    (void)ProfileWatcher::finishInterruptedSwitch();
    // The setup's spacing is in before any own item is made: applied later,
    // it would move every item once the bar had settled.
    AutoSpacing::reconcile(false);
    OwnItems::scrubImpossibleDragMarks();
    OwnItems::restoreEatenSeats();
    OwnItems::enforceDividerPairs();
    LaunchStage::enforceAtLaunch(); // a stage left open at the last quit comes up closed
    guardControlSeats();
}

void Shell::launchOwnItems() {
    // Without a stored seat the window server puts a new item at the far left
    // of the bar, and the logo, seeded beside the divider, would follow it off
    // screen: a first launch seats the divider and the toggle first.
    for (const char* name : {OwnItems::separatorName, OwnItems::toggleName}) OwnItems::ensureSeat(name);
    startCurtain();
    armLogoInvariant();
    makeLogoItem();
    buildLogoMenu();
    scheduleLaunchWork();
    installMainMenu();
    wireSettings();
    startRules();
    startUpdater();
    startSettingsVault();
    platform::Defaults::standard().set("hasLaunchedBefore", platform::Value(true));
    // The relaunch after an update shows what was open before it, not the
    // main window a person's open would.
    if (relaunchedByUpdater_) reopenWindowsAfterUpdate();
    AppPresence::shared().didFinishLaunching(!relaunchedByUpdater_);
    QVWindowCommands::install();
}

bool Shell::twinDoctor() {
    // A simulated Mac's folder that is refused holds no socket to claim: say
    // so, rather than take it for another copy's.
    if (std::string why; !platform::fs::makePrivateDir(platform::fs::simmacRoot(), &why)) {
        platform::host::systemLog("Orvelline: the simulated Mac's folder " + platform::fs::simmacRoot() +
                                  " was refused (" + why + ") — exiting before writing anything.");
        return false;
    }
    const std::string own = platform::host::bundleIdentifier().empty() ? ORVELLINE_BUNDLE() : platform::host::bundleIdentifier();
    std::vector<std::string> ids{own, ORVELLINE_BUNDLE(), ORVELLINE_BUNDLE() + ".stage"};
    for (const auto& former : LegacyIdentity::formerBundleIds()) ids.push_back(former);
    const int me = platform::host::pid();
    const auto apps = platform::ws::WindowServer::shared().runningApps();
    // Only the holder of the app socket is the application. A holder that has
    // not joined the window server yet is still a twin, as is whoever won the
    // socket between our look and our claim.
    std::optional<std::string> heldFor;
    std::set<std::string> seen;
    for (const auto& id : ids)
        if (seen.insert(id).second && !heldFor && platform::DistributedNotificationCenter::isAppRunning(id))
            heldFor = id;
    if (!heldFor && !platform::DistributedNotificationCenter::defaultCenter().claimAppSocket(own)) heldFor = own;
    if (!heldFor) return true; // from here on this process is the application

    std::optional<platform::ws::AppInfo> other;
    for (const auto& a : apps)
        if (a.bundleId == *heldFor && a.pid != me) {
            other = a;
            break;
        }
    const std::string path = other && other->bundlePath ? *other->bundlePath : "unknown path";
    const std::string pid = other ? std::to_string(other->pid) : "unknown";
    if (!BarPositions::runningFromInstalledCopy()) {
        platform::host::systemLog("Orvelline doctor: another Orvelline is already running (pid " + pid + ", " + path +
                                  ") and this copy is not the installed one — exiting before writing anything.");
        return false;
    }
    platform::host::systemLog("Orvelline doctor: a SECOND Orvelline is running (pid " + pid + ", " + path +
                              "). Two copies share one preference domain and will scramble icon positions — "
                              "quit the other copy.");
    Stats::record("doctor.twin.detected");
    return true;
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

void Shell::startPhotographs() {
    // The holder of the app's socket alone writes the live archive; a twin
    // and command-line runs read it.
    GlyphArchive::claimLiveFolder(platform::DistributedNotificationCenter::defaultCenter().holdsAppSocket());
    GlyphStore::shared().preloadArchive();
    Permissions::glyphCountSource = [] { return GlyphStore::shared().count(); };
    // The refresh's curtain pass leaves the curtain alone while a tile is dragged.
    BucketController::sharePhotographsHook();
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
    LayoutRestoreVerb::arm();
    LayoutRenderVerb::arm();
    CensusVerb::arm();
    MoveIconVerb::arm();
    RowRenderVerb::arm();
    RowVerb::arm();
    ArrangementVerb::arm();
    BatteryVerb::arm();
    RemoteCollapse::armVerb({[] { return Curtain::collapsed(); },
                             [](bool c) { Curtain::setCollapsed(c, StageCause::remoteVerb); },
                             [] { return LogoLook::quiet; }, [](bool q) { LogoLook::quiet = q; }});
    armRulesVerbs();
    armBluetoothVerbs();
    armCombinedVerb();
    WiFiVerbs::arm();
    armLayoutSyncVerb();
    RemoteVerb::arm(center);
    // The addresses the system asks this app to open (its URL scheme).
    (void)center.addObserver(platform::appevents::openURLs, [](const platform::Notification& n) {
        if (auto url = n.stringValue("url")) (void)openURLs({*url});
    });
}

// The drift watch; collapses ask it for a check and the keeper's learned
// drags go to the hand-move learner.
void Shell::armWatchers() {
    PowerPolicy::shared().start(); // the energy modes, read from launch on
    DriftWatch::arm();
    Curtain::driftCheck = &DriftWatch::soon;
    HandMoves::learnedListener = &HandMoves::learn;
}

// The app's own items join the simulated Mac's shared bar, then the curtain's
// items are made; the logo check follows every collapse it applies.
void Shell::startCurtain() {
    std::string error;
    const bool joined = dynamic_cast<platform::ui::WindowServerStatusBarHost*>(&platform::ui::StatusBar::system().host());
    if (!joined && !platform::ui::WindowServerStatusBarHost::install(ORVELLINE_BUNDLE(), APP_NAME, &error))
        platform::host::systemLog("Orvelline: the window server did not take this process: " + error);
    platform::ui::MenuBridge::install();
    // The app's windows and menus show on the simulated Mac's screen.
    platform::ui::WindowServerWindows::install();
    // The own readout items come before the curtain's, in ladder order; the
    // combined item first, so the four it replaces see it.
    combined_ = CombinedItem::make();
    combined_->sync();
    clock_ = ClockItem::make();
    clock_->sync();
    Stats::record("module.clock.shown"); // counted at every launch, shown or not
    weather_ = WeatherItem::make();
    weather_->sync();
    Stats::record("module.weather.shown");
    battery_ = BatteryItem::Item::make();
    battery_->sync();
    Stats::record("module.battery.shown");
    metrics_ = MetricsItem::make();
    metrics_->sync();
    bluetooth_ = BluetoothItem::make(); // made whether shown or not: the remote verbs read it
    bluetooth_->sync();
    wifi_ = WiFiItem::make(); // made whether shown or not: join completions report to it
    wifi_->sync();
    // The route peer answers Macs behind a cable whether or not the Wi-Fi item is on.
    RoutePeer::shared().serve(MacModel::name().value_or(""));
    hide_ = std::make_shared<Curtain>();
    hide_->sync();
    watchClockHandoff();
}

// While the sibling calendar app shows the time, the clock stands down; the
// curtain then looks again at what it conceals.
void Shell::watchClockHandoff() {
    std::weak_ptr<Shell> weak = weak_from_this();
    TarrowinClockHandoff::watch([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (self->combined_) self->combined_->sync();
        if (self->clock_) self->clock_->sync();
        Curtain::refreshConcealment(true);
    });
}

void Shell::scheduleLaunchWork() {
    std::weak_ptr<Shell> weak = weak_from_this();
    ProfileWatcher::shared().noteLaunchSetup();
    // The boards' first snapshot is read off the main thread before anyone opens one.
    platform::MainLoop::postAfter(5, [] { BucketModel::refreshInBackground({}); });
    platform::MainLoop::postAfter(6, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->reveal_ = std::make_shared<RevealWatcher>();
        self->reveal_->sync();
        DisplayProfiles::archiveDeadVirtualSetups();
        ProfileWatcher::shared().start();
        DisplayProfiles::backUpAhead(); // after the watcher has stashed a first launch's setup
        self->observeSettledSetups();
        self->observeRunningApps();
        // Personas settle once the display-profile watcher has had its say.
        platform::MainLoop::postAfter(20, [] { Personas::settled(); });
        ArrangementKeeper::shared().followSwitch();
        ArrangementKeeper::shared().sync();
    });
    platform::MainLoop::postAfter(10, [weak] {
        if (auto self = weak.lock()) self->verifyPlacement(0);
    });
    platform::MainLoop::postAfter(20, [] { AutoSpacing::reconcile(); });
    platform::MainLoop::postAfter(25, [weak] {
        if (auto self = weak.lock()) self->verifySwapPlacement(0);
    });
}

// Each settled display change: the notch may need repairing anew on the new
// setup, the spacing follows it, and the own items' placement is judged again.
// A change that settles as the setup in use moves no plan or seat, but the bar
// was laid out anew meanwhile: the notch is judged again all the same.
void Shell::observeSettledSetups() {
    if (settledToken_) return;
    std::weak_ptr<Shell> weak = weak_from_this();
    auto barLaidOutAgain = [weak] {
        if (auto self = weak.lock()) {
            self->notchRepaired_ = false;
            self->gaveWayTried_ = false;
            self->setupSettledAt_ = platform::Clock::uptime();
        }
        // Read with the setup's spacing in place.
        DividerApplier::whenIdle([weak] {
            if (auto self = weak.lock()) self->makeRoomBesideNotchNow(0);
        });
        platform::MainLoop::postAfter(6, [weak] {
            if (auto self = weak.lock()) self->verifyPlacement(0);
        });
    };
    auto& center = platform::NotificationCenter::defaultCenter();
    settledToken_ = center
                        .addObserver(ProfileWatcher::settled, platform::Delivery::MainQueue,
                                     [barLaidOutAgain](const platform::Notification&) {
                                         AutoSpacing::reconcile();
                                         barLaidOutAgain();
                                         // The new setup's persona, once its plan and seats are in.
                                         platform::MainLoop::postAfter(12, [] { Personas::settled(); });
                                     })
                        .id();
    settledAsBeforeToken_ =
        center
            .addObserver(ProfileWatcher::settledAsBefore, platform::Delivery::MainQueue,
                         [barLaidOutAgain](const platform::Notification&) { barLaidOutAgain(); })
            .id();
}

void Shell::observeRunningApps() {
    if (appsToken_) return;
    std::weak_ptr<Shell> weak = weak_from_this();
    appsToken_ = platform::NotificationCenter::workspace()
                     .addObserver(platform::notices::runningApplicationsDidChange, platform::Delivery::MainQueue,
                                  [weak](const platform::Notification&) {
                                      auto self = weak.lock();
                                      if (!self || SeatStore::standingAside().empty() || self->roomCheckQueued_ ||
                                          !OwnItems::isPortableMode())
                                          return;
                                      // One reading per burst, once the bar has laid out without the app.
                                      self->roomCheckQueued_ = true;
                                      platform::MainLoop::postAfter(1, [weak] {
                                          if (auto again = weak.lock()) {
                                              again->roomCheckQueued_ = false;
                                              again->makeRoomBesideNotchNow(0);
                                          }
                                      });
                                  })
                     .id();
}

void Shell::applicationWillTerminate() {
    // Quitting is not a hang: the main thread stops answering for good.
    StallWatch::shared().stop();
    rememberWindowsForUpdate();
    // A photograph pass that had the curtain open leaves it closed for the next launch.
    GlyphStore::closeCurtainLeftOpen();
    RowDrag::shared().shutDown();
    StallLedger::flushNow();
    // Counts of a run the system ends are kept as well.
    Stats::flushNow();
    returnSeatsStandingAside();
    OwnItems::snapshotSeats();
    OwnSeats::save(OwnSeats::capture(), DisplayProfiles::liveConfigID(), platform::Clock::wall());
    // The system's Wi-Fi icon comes back when the app hid it.
    AppleWiFiIcon::restoreIfOurs();
    // The app's items leave the shared bar with it; their seats stay.
    (void)platform::ws::WindowServer::shared().unregisterProcess(platform::host::pid());
    platform::DistributedNotificationCenter::defaultCenter().releaseAppSocket();
    Census::waitForWalks();
    GlyphStore::waitForArchive();
    (void)GlyphCapture::waitForOwnThreads(2);
    (void)Conceal27Work::waitForOwnThreads(2);
    // The curtain's last flip and whatever else was written soon.
    platform::Defaults::flushSoonWrites();
}

} // namespace orv
