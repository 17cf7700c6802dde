#include "Orvelline/clock/ClockHandoff.hpp"
#include "Orvelline/app/Wiring.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "platform/defaults/DomainFile.hpp"

#include "Orvelline/account/AccountGate.hpp"
#include "Orvelline/account/ZentrovaPro.hpp"
#include "Orvelline/app/AccountPaneWiring.hpp"
#include "Orvelline/app/Entry.hpp"
#include "Orvelline/app/LayoutSyncWiring.hpp"
#include "Orvelline/app/SettingsSyncWiring.hpp"
#include "Orvelline/battery/BatteryComposition.hpp"
#include "Orvelline/battery/BatteryPanelChecks.hpp"
#include "Orvelline/battery/BatteryServices.hpp"
#include "Orvelline/power/ChargeNow.hpp"
#include "Orvelline/power/ChargeWarden.hpp"
#include "Orvelline/power/DrainMonitor.hpp"
#include "Orvelline/power/PowerPolicy.hpp"
#include "Orvelline/readouts/DeviceOverviewView.hpp"
#include "Orvelline/boards/BucketSelfTest.hpp"
#include "Orvelline/boards/RowDrag.hpp"
#include "Orvelline/boards/SecondRowController.hpp"
#include "Orvelline/barstate/RowPanelHooks.hpp"
#include "Orvelline/panels/Refusal.hpp"
#include "Orvelline/census/CensusServices.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/glyphs/GlyphCapture.hpp"
#include "Orvelline/glyphs/GlyphSetting.hpp"
#include "Orvelline/glyphs/GlyphsSelfTest.hpp"
#include "Orvelline/boards/TileView.hpp"
#include "Orvelline/barstate/BarServices.hpp"
#include "Orvelline/barstate/SettingsKit.hpp"
#include "Orvelline/boards/BarClickMenu.hpp"
#include "Orvelline/boards/BucketController.hpp"
#include "Orvelline/panels/Refusal.hpp"
#include "Orvelline/conceal27/Conceal27SelfTest.hpp"
#include "Orvelline/curtain/CurtainSelfChecks.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/curtain/LogoLook.hpp"
#include "Orvelline/readouts/DeviceFacts.hpp"
#include "Orvelline/readouts/MacModel.hpp"
#include "Orvelline/readouts/MacNameLook.hpp"
#include "Orvelline/readouts/MetricsSampler.hpp"
#include "Orvelline/readouts/OmbrelPresence.hpp"
#include "Orvelline/panels/Refusal.hpp"
#include "Orvelline/weather/CurrentLocation.hpp"
#include "Orvelline/weather/WeatherOverflow.hpp"
#include "Orvelline/weather/WeatherPanelChecks.hpp"
#include "Orvelline/readouts/MetricsPanelChecks.hpp"
#include "Orvelline/restore/ArrangementKeeper.hpp"
#include "Orvelline/restore/BarPositions.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/profiles/EditCarry.hpp"
#include "Orvelline/profiles/ProfileServices.hpp"
#include "Orvelline/boards/DividerApplier.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/foundation/AccountGate.hpp"
#include "platform/events/Events.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Event.hpp"
#include "platform/ui/WindowServerWindows.hpp"
#include "Orvelline/battery/BatterySelfTest.hpp"
#include "Orvelline/bluetooth/BluetoothItem.hpp"
#include "Orvelline/wifi/WiFiItem.hpp"
#include "Orvelline/rules/RuleOverlay.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "Orvelline/restore/StageOrder.hpp"
#include "Orvelline/restore/ItemDrag.hpp"
#include "Orvelline/restore/LayoutRestore.hpp"
#include "Orvelline/restore/StageGuard.hpp"
#include "Orvelline/rules/RulesServices.hpp"
#include "Orvelline/permissions/PermissionProbes.hpp"
#include "Orvelline/settings/PaneEnvironment.hpp"
#include "Orvelline/settings/panes/PersonaImages.hpp"
#include "Orvelline/settings/SettingsSelfTest.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "Orvelline/settings/SettingsServices.hpp"
#include "Orvelline/migration/ReconnectWizard.hpp"
#include "Orvelline/wizard/WizardWindow.hpp"
#include "Orvelline/app/Shell.hpp"
#include "Orvelline/system/AppPresence.hpp"
#include "Orvelline/system/LoginItem.hpp"
#include "Orvelline/system/PresencePicker.hpp"
#include "Orvelline/updater/QVUpdate.hpp"
#include "Orvelline/clock/ClockServices.hpp"
#include "Orvelline/readouts/CombinedItem.hpp"

namespace orv {

namespace {

// The battery item reaches the power services and the Mac's model and name,
// which sit above it, through these.
void wireBatteryServices() {
    namespace S = BatteryServices;
    S::startDrainMonitor = [] { DrainMonitor::shared().start(); };
    S::stopDrainMonitor = [] { DrainMonitor::shared().stop(); };
    S::tickDrainMonitor = [](bool fromClick) { DrainMonitor::shared().tick(fromClick); };
    S::latestDrain = [] { return DrainMonitor::shared().latest; };
    S::watchCharging = &ChargeNow::watch;
    S::stopWatchingCharging = &ChargeNow::stop;
    S::resolveCharging = &ChargeNow::resolve;
    S::chargeLimit = &ChargeLimit::current;
    S::considerChargeHealth = [](const MacBattery& mac, std::optional<int> limit) {
        const ChargeHealth health = ChargeAssessor::assess(
            mac.isPluggedIn, mac.percent, mac.packWatts, mac.inputWatts, mac.adapterWatts, mac.chargeThermallyLimited,
            mac.notChargingReason.has_value(), mac.chargeInhibited(), limit);
        ChargeWarden::shared().consider(health, mac.percent);
    };
    S::powerStatus = [] { return PowerPolicy::shared().status(); };
    S::macModelName = &MacModel::name;
    S::macModelIdentifier = [] { return MacModel::identifier(); };
    S::macSymbol = &MacModel::symbol;
    S::resolveMacModel = &MacModel::resolveIfNeeded;
    S::remoteViewers = [] { return OmbrelPresence::viewers(); };
    S::macNameShown = [](int viewers) { return MacNameLook::shown(MacNameLook::when(), viewers); };
    S::macNameFollowsViewers = [] { return MacNameLook::when() == MacNameLook::When::ombrel; };
    S::macNameImage = [](const std::string& name, double leading) {
        return MacNameLook::image(name, std::nullopt, std::nullopt, leading, true);
    };
    S::besideMacName = &MacNameLook::beside;
    S::deviceOverview = [](double width, bool hero) -> std::shared_ptr<platform::ui::View> {
        return std::make_shared<DeviceOverviewView>(width, std::nullopt, hero);
    };
}

} // namespace

void wireServices() {
    // The facade's opener opens the account kit's gate too.
    AccountGate::installKitOpener();
    // Clicks that went to other apps (the desktop, another app's window)
    // reach the app's global monitors: its dropdowns close on them.
    platform::ui::EventMonitor::otherAppsFeed = [](bool listen) {
        static std::optional<uint64_t> token;
        using platform::events::EventType;
        if (listen && !token) {
            const uint64_t mask = platform::events::maskBit(EventType::LeftMouseDown) |
                                  platform::events::maskBit(EventType::LeftMouseUp) |
                                  platform::events::maskBit(EventType::RightMouseDown) |
                                  platform::events::maskBit(EventType::RightMouseUp) |
                                  platform::events::maskBit(EventType::OtherMouseDown) |
                                  platform::events::maskBit(EventType::OtherMouseUp);
            token = platform::events::addGlobalMonitor(mask, [](const platform::events::Event& e) {
                const auto at = platform::ui::WindowServerWindows::screenPoint(e.location);
                platform::ui::EventMonitor::deliverGlobal(
                    platform::ui::Event::mouse(e.type, at, nullptr, e.flags, int(std::max<int64_t>(1, e.clickState))));
            });
        } else if (!listen && token) {
            platform::events::removeGlobalMonitor(*token);
            token.reset();
        }
    };
    // A full preferences domain is told once, in the log a person sends.
    platform::defaults::DomainFile::setFullDomainNotice(
        [](const std::string& sentence) { EventLog::record("prefs.domain-full", sentence); });
    ZentrovaPro::setDeviceNameSource([] { return BatteryItem::computerName(); });
    BarServices::secondsSinceLastInput = &ItemDrag::secondsSinceLastInput;
    BarServices::refreshLogo = &LogoLook::refresh;
    BarServices::refreshConcealment = &Curtain::refreshConcealment;
    BarServices::armRestoreAfterDrift = [](const std::string& reason) { (void)LayoutRestore::armAfterDrift(reason); };
    ProfileServices::armRestoreAfterSetupChange = &LayoutRestore::armAfterSetupChange;
    BarServices::suppressOwnWrites = [](double seconds) { ArrangementKeeper::shared().suppressForOwnWrites(seconds); };
    BucketController::refusalFeedback = &Refusal::signal;
    BarServices::showBarClickMenu = [](double x, double y) { BarClickMenu::shared().show({x, y}); };
    BarServices::refusalFeedback = &Refusal::signal;
    BarServices::clockOwnerBundle = [] {
        return TarrowinClockHandoff::tarrowinOwnsClockNow() ? std::string(TarrowinClockHandoff::tarrowinBundle)
                                                            : std::string();
    };
    Conceal27SelfTest::logoLookChecks = &CurtainSelfChecks::logoLook;
    Conceal27SelfTest::autoCloseChecks = &CurtainSelfChecks::autoClose;
    BatteryPanelChecks::registerWithPanels();
    WeatherPanelChecks::registerWithPanels();
    MetricsPanelChecks::registerWithPanels();

    CensusServices::runningFromInstalledCopy = &BarPositions::runningFromInstalledCopy;
    CensusServices::ownItemsFound = &WeatherOverflow::note;
    CensusServices::restartControlCenter = &ArrangementKeeper::restartControlCenter;
    CensusServices::currentDisplayUUIDs = &DisplayProfiles::currentUUIDs;
    CensusServices::swallowedControls = &StageGuard::swallowedControls;
    CensusServices::tiedControls = &StageGuard::tiedControls;
    CensusServices::lastCaptureOK = &GlyphCapture::lastCaptureOK;
    CensusServices::requestAccessibilityPrompt = &QVPermissionProbes::requestAccessibilityPrompt;
    GlyphServices::requestScreenRecordingPrompt = &QVPermissionProbes::requestScreenRecordingPrompt;
    GlyphsSelfTest::boardTileWidths = [] {
        PlacedItem item;
        item.bundle = "test";
        item.app = "Test";
        item.label = "Item";
        const BucketTile tile(item, PlanSide::keep, true, false, false);
        return GlyphsSelfTest::TileWidths{TileView::width(tile), TileView::size.width};
    };
    BucketSelfTest::higher() = {&LayoutRestore::driftArmAllowed, &unhandledFlags};
    BucketSelfTest::registerGroup("location memory", &CurrentLocation::locationMemoryChecks);
    GlyphsSelfTest::readoutPictures = {&PersonaImages::readoutSymbolName, &PersonaImages::readoutSymbol,
                                       &PersonaImages::tinted, &PersonaImages::inkCoverage};

    // A publishing save of the live plan stamps this Mac's layout and carries
    // the person's moves to the other display setups (wireLayoutSync).
    wireLayoutSync();
    // From macOS 27 concealment holds the rows: every write of the live plan
    // re-applies it once, on the main thread, whoever wrote.
    // Every write of the live plan also ends in a settings backup.
    IconPlan::onWritten = [] {
        if (!IconPlan::pathOverride) scheduleBackupIfLive();
        if (!AccountGate::isOpen || IconPlan::pathOverride || !Concealer27::inUse()) return;
        platform::MainLoop::post([] { Curtain::refreshConcealment(true); });
    };
    // Rules and persona saves end in a settings backup too; layout sync's vault hooks.
    wireSettingsSync();
    ProfileServices::ruleValue = &RuleOverlay::value;
    // A display change is nobody asking: the curtain stays as it is.
    ProfileServices::applyDivider = &DividerApplier::applyUnasked;

    RowDragServices::readPositions = [](const std::string& domain) {
        std::vector<std::pair<std::string, double>> out;
        for (const auto& p : BarPositions::read(domain)) out.emplace_back(p.name, p.value);
        return out;
    };
    RowDragServices::writePosition = [](const std::string& domain, const std::string& name, double value) {
        return BarPositions::write(StoredPosition{domain, name, value});
    };
    RowDragServices::panelIsOpen = [] { return SecondRowController::shared().isOpen(); };
    RowDragServices::panelFrame = [] { return SecondRowController::shared().rowFrame(); };
    RowDragServices::showPanel = [](const platform::ui::Screen& screen) {
        SecondRowController::shared().show(screen, false);
    };
    RowDragServices::hidePanel = [] { SecondRowController::shared().hide(); };
    RowDragServices::setDropHover = [](bool on) { SecondRowController::shared().setDropHover(on); };
    RowDragServices::renderPanel = [] { SecondRowController::shared().render(); };
    SecondRowServices::refusal = &Refusal::signal;
    RowPanelHooks::toggle = [](const platform::ui::Screen& screen, bool includeRow2) {
        SecondRowController::shared().toggle(screen, includeRow2);
    };
    RowPanelHooks::show = [](const platform::ui::Screen& screen, bool includeRow2) {
        SecondRowController::shared().show(screen, includeRow2);
    };
    RowPanelHooks::hide = [] { SecondRowController::shared().hide(); };
    RowPanelHooks::isOpen = [] { return SecondRowController::shared().isOpen(); };
    // A permission refresh arms or disarms the listener once launch armed it.
    Permissions::rearmDragTap = [] { RowDrag::shared().resync(); };

    Personas::services().liveMainKeys = [](const std::vector<BarItem>& items) -> std::optional<std::vector<std::string>> {
        const auto stage = StageOrder::liveMain(items);
        if (!stage || stage->empty()) return std::nullopt;
        std::vector<std::string> keys;
        for (const auto& s : *stage) keys.push_back(s.key);
        return keys;
    };

    wireBatteryServices();

    BatterySelfTest::registerNeighbour("Bluetooth item", &BluetoothItem::selfTest);
    BatterySelfTest::registerNeighbour("Wi-Fi item", &WiFiItem::selfTest);
    BatterySelfTest::registerNeighbour("Mac model", &MacModel::selfTest);
    BatterySelfTest::registerNeighbour("remote-desktop presence", &OmbrelPresence::selfTest);
    BatterySelfTest::registerNeighbour("device facts", &DeviceFacts::selfTest);
    BatterySelfTest::registerNeighbour("Mac name look", &MacNameLook::selfTest);
    SettingsSelfTest::registerSuite(SettingsSelfTest::accountGateSuite, &AccountGate::selfTest);
    SettingsSelfTest::registerSuite(SettingsSelfTest::loginItemSuite, &LoginItem::selfTest);

    RulesServices::sampleMetric = [](const std::string& metric) -> std::optional<double> {
        if (metric == "cpu") return MetricsSampler::cpu();
        if (metric == "memory") return MetricsSampler::memoryPercent();
        if (metric == "disk") return MetricsSampler::diskPercent("/");
        return std::nullopt;
    };

    SettingsKit::hooks.capture = &SettingsWindowController::capture;
    SettingsKit::hooks.distinctColors = &SettingsSelfTest::distinctColors;
    SettingsKit::hooks.boardWidth = [] {
        const auto answer = SettingsWindowController::shared().boardWidth();
        return SettingsKit::BoardWidth{answer.width, answer.source};
    };
    SettingsKit::hooks.paneValue = &PaneEnvironment::valueBoxed;

    ClockServices::makeCombinedTicker = &CombinedItem::makeTicker;

    // What the settings panes show of the subsystems above them.
    SettingsServices::presencePickerView = &appPresencePickerView;
    SettingsServices::applyPresencePolicy = [] { AppPresence::shared().applyPolicy(); };
    SettingsServices::resolvePresence = [](std::optional<int64_t> stored, bool migrated) {
        return int(PresenceRules::resolve(stored, migrated).choice);
    };
    SettingsServices::presenceChoiceIndex = [] { return int(AppPresence::shared().choice()); };
    SettingsServices::presenceChoiceCount = [] { return int(allPresenceChoices.size()); };
    SettingsServices::loginState = [] {
        using L = SettingsServices::LoginState;
        LoginItem::DanglingCause cause = LoginItem::DanglingCause::missingCopy;
        const auto [state, sentence] = LoginItem::state(&cause);
        L shown = L::trouble;
        switch (state) {
        case LoginItem::State::on: shown = L::on; break;
        case LoginItem::State::off: shown = L::off; break;
        case LoginItem::State::needsApproval: shown = L::needsApproval; break;
        case LoginItem::State::dangling:
            shown = cause == LoginItem::DanglingCause::buildCopy   ? L::danglingBuild
                    : cause == LoginItem::DanglingCause::formerRow ? L::danglingFormer
                                                                   : L::dangling;
            break;
        case LoginItem::State::unavailable: shown = L::unavailable; break;
        case LoginItem::State::trouble: shown = L::trouble; break;
        }
        return std::make_pair(shown, sentence);
    };
    SettingsServices::setLoginEnabled = [](bool enabled) { return LoginItem::set(enabled).second; };
    LoginItem::putBackCutOffSwap = [](const std::string& path) { return QVUpdate::repairCutOffSwap(path); };
    SettingsServices::updatesFullyAutomatic = &QVUpdate::fullyAutomatic;
    SettingsServices::setUpdatesFullyAutomatic = &QVUpdate::setFullyAutomatic;
    SettingsServices::updatesSilentWhenActive = &QVUpdate::silentWhenActive;
    SettingsServices::setUpdatesSilentWhenActive = &QVUpdate::setSilentWhenActive;
    SettingsServices::checkForUpdatesNow = [] { return QVUpdate::checkNow(true); };
    SettingsServices::presentReconnectWizard = [](bool fromPersonClick) { QVReconnectWizard::present(fromPersonClick); };
    AppPresence::helpMenuSource = &Shell::helpMenu;
    SettingsServices::accountSignedIn = &AccountGate::signedIn;
    SettingsServices::accountEmail = &AccountGate::email;
    wireAccountPane();
    SettingsServices::presentPermissionWizard = [](bool activate) { QVPermissionWizard::present(activate); };
    QVPermissionWizard::windowHooks = QVPermissionWizard::windowHooksForEngine();
}

} // namespace orv
