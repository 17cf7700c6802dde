#include "Orvelline/app/FlagTable.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Orvelline/account/AccountGate.hpp"
#include "Orvelline/account/ZentrovaPro.hpp"
#include "Orvelline/app/ArrangementCommands.hpp"
#include "Orvelline/app/Entry.hpp"
#include "Orvelline/clock/CalendarSelfTest.hpp"
#include "Orvelline/clock/CalendarShot.hpp"
#include "Orvelline/clock/ClockPanelShot.hpp"
#include "Orvelline/clock/ClockSelfTest.hpp"
#include "Orvelline/weather/LocationProbe.hpp"
#include "Orvelline/weather/WeatherLocationsSelfTest.hpp"
#include "Orvelline/weather/WeatherSelfTest.hpp"
#include "Orvelline/wifi/WiFiPasswords.hpp"
#include "Orvelline/wifi/RoutePeer.hpp"
#include "Orvelline/wifi/WiFiPanelShot.hpp"
#include "Orvelline/readouts/MacModel.hpp"
#include "Orvelline/app/InvariantSelfTest.hpp"
#include "Orvelline/wizard/OrvellineWizardShots.hpp"
#include "Orvelline/wizard/Windowshot.hpp"
#include "Orvelline/app/LegacyChecks.hpp"
#include "Orvelline/app/LaunchDefaults.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/updater/Experience.hpp"
#include "Orvelline/updater/QVUpdate.hpp"
#include "Orvelline/app/SelfTest.hpp"
#include "Orvelline/system/LoginItem.hpp"
#include "Orvelline/app/RemoteClient.hpp"
#include "Orvelline/battery/BatteryMarks.hpp"
#include "Orvelline/battery/BatteryPanelShot.hpp"
#include "Orvelline/bluetooth/BluetoothShots.hpp"
#include "Orvelline/battery/BatterySelfTest.hpp"
#include "Orvelline/battery/BatterySheets.hpp"
#include "Orvelline/battery/BatteryVerb.hpp"
#include "Orvelline/battery/ClamshellState.hpp"
#include "Orvelline/power/DrainMonitor.hpp"
#include "Orvelline/power/DrainSelfTest.hpp"
#include "Orvelline/power/ChargeNow.hpp"
#include "Orvelline/power/ChargeWarden.hpp"
#include "Orvelline/power/PowerPolicy.hpp"
#include "Orvelline/boards/BucketSelfTest.hpp"
#include "Orvelline/boards/BucketRender.hpp"
#include "Orvelline/boards/GlowRender.hpp"
#include "Orvelline/boards/SecondRowRender.hpp"
#include "Orvelline/boards/SecondRowSelfTest.hpp"
#include "Orvelline/census/CensusDump.hpp"
#include "Orvelline/census/CensusSelfTest.hpp"
#include "Orvelline/conceal27/Conceal27SelfTest.hpp"
#include "Orvelline/mover/DividerDrag.hpp"
#include "Orvelline/census/DividerSelfTest.hpp"
#include "Orvelline/glyphs/GlyphReport.hpp"
#include "Orvelline/glyphs/GlyphsSelfTest.hpp"
#include "Orvelline/curtain/HideSelfTest.hpp"
#include "Orvelline/mover/ItemMover.hpp"
#include "Orvelline/curtain/Reveal.hpp"
#include "Orvelline/curtain/SeparatorSelfTest.hpp"
#include "Orvelline/census/Spacing.hpp"
#include "Orvelline/curtain/StyleSheets.hpp"
#include "Orvelline/foundation/ChromeSelfTest.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/HangRecovery.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/foundation/ScratchSuite.hpp"
#include "Orvelline/kit/MenuKitBridge.hpp"
#include "Orvelline/panels/Currency.hpp"
#include "Orvelline/panels/PanelsSelfTest.hpp"
#include "Orvelline/panels/Tools.hpp"
#include "Orvelline/profiles/ProfilesSelfTest.hpp"
#include "Orvelline/readouts/DeviceOverviewView.hpp"
#include "Orvelline/readouts/MetricsSelfTest.hpp"
#include "Orvelline/readouts/ReadoutSelfTest.hpp"
#include "Orvelline/readouts/CombinedSelfTest.hpp"
#include "Orvelline/readouts/CombinedPanelShot.hpp"
#include "Orvelline/readouts/ComposeSelfTest.hpp"
#include "Orvelline/profiles/ClustersSelfTest.hpp"
#include "Orvelline/restore/ArrangementSelfTest.hpp"
#include "Orvelline/profiles/PersonasSelfTest.hpp"
#include "Orvelline/settings/PersonaDump.hpp"
#include "Orvelline/settings/SettingsSelfTest.hpp"
#include "Orvelline/app/SettingsRenderRun.hpp"
#include "Orvelline/settingssync/SettingsVault.hpp"
#include "Orvelline/settingssync/SyncProbe.hpp"
#include "Orvelline/foundation/CheckList.hpp"
#include "Orvelline/app/Entry.hpp"
#include "Orvelline/barstate/CurtainState.hpp"
#include "platform/defaults/Defaults.hpp"
#include "Orvelline/restore/BarPositions.hpp"
#include "Orvelline/restore/RestoreSelfTests.hpp"
#include "Orvelline/rules/RuleProbe.hpp"
#include "Orvelline/rules/RulesSelfTest.hpp"
#include "Orvelline/glyphs/GlyphCapture.hpp"
#include "Orvelline/layoutsync/LayoutRealize.hpp"
#include "Orvelline/layoutsync/LayoutSelfTest.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/wizard/OrvellineWizardConfig.hpp"
#include "Orvelline/migration/DeviceMove.hpp"
#include "Orvelline/migration/OrvellineReconnect.hpp"
#include "Orvelline/app/CaptureGate.hpp"
#include "platform/ui/Application.hpp"
#include "Orvelline/feedback/FeedbackHostMode.hpp"

namespace orv {

bool FlagArgs::has(std::string_view flag) const {
    return std::find(all.begin() + (all.empty() ? 0 : 1), all.end(), flag) != all.end();
}

namespace {

// Where the row's flag stands, or nothing.
std::optional<size_t> position(const std::vector<std::string>& args, const FlagRow& row) {
    for (size_t i = 1; i < (row.firstOnly ? std::min<size_t>(args.size(), 2) : args.size()); ++i) {
        const std::string& a = args[i];
        if (row.prefix ? a.rfind(row.flag, 0) == 0 : a == row.flag) return i;
    }
    return std::nullopt;
}

// A finite floating-point number, or nothing.
std::optional<double> number(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text->c_str(), &end);
    if (*end || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The panels self test checks the own items' seats through the bar's own
// services; the rebuild it runs writes only to seats private to the run.
PanelsSelfTest::SeatProbes ownSeatProbes() {
    PanelsSelfTest::SeatProbes p;
    p.eatenSeats = OwnItems::eatenSeats;
    p.restoreIsLoadBearing = [](const std::vector<std::string>& names) {
        std::vector<OwnItems::RebuildPhase> phases;
        for (const auto& n : names)
            for (auto ph : {OwnItems::RebuildPhase::snapshot, OwnItems::RebuildPhase::teardown,
                            OwnItems::RebuildPhase::restore, OwnItems::RebuildPhase::create})
                if (n == OwnItems::rawValue(ph)) phases.push_back(ph);
        return OwnItems::restoreIsLoadBearing(phases);
    };
    for (auto ph : OwnItems::rebuildPhaseOrder) p.rebuildPhaseOrder.push_back(OwnItems::rawValue(ph));
    p.rebuildPreservingSeats = [](const std::function<void()>& teardown, const std::function<void()>& create) {
        ScratchSuite suite("orvelline.selftest.panel-seats");
        if (!suite.defaults()) return; // no private seats: nothing runs, and the check fails
        SeatStore::useOwnDefaults(suite.defaults());
        OwnItems::rebuildPreservingSeats(teardown, create);
        SeatStore::useOwnDefaults(nullptr);
    };
    p.seatToSeed = OwnItems::seatToSeed;
    p.defaultSeparatorPosition = OwnItems::defaultSeparatorPosition;
    return p;
}

} // namespace

std::optional<int> dispatchFlags(const std::vector<std::string>& args, const std::vector<FlagRow>& rows) {
    for (const FlagRow& row : rows) {
        if (row.always) {
            FlagArgs fa{args, std::nullopt, {}};
            if (auto code = row.action(fa)) return code;
            continue;
        }
        auto at = position(args, row);
        if (!at) continue;
        FlagArgs fa{args, std::nullopt, {}};
        const bool hasNext = *at + 1 < args.size();
        switch (row.value) {
        case FlagValue::None: break;
        case FlagValue::Required:
            if (!hasNext) continue;
            fa.value = args[*at + 1];
            break;
        case FlagValue::Defaulted: fa.value = hasNext ? args[*at + 1] : row.defaultValue; break;
        case FlagValue::OptionalPlain:
            if (hasNext && args[*at + 1].rfind("--", 0) != 0) fa.value = args[*at + 1];
            break;
        case FlagValue::Rest: fa.rest.assign(args.begin() + long(*at) + 1, args.end()); break;
        }
        if (auto code = row.action(fa)) return code;
    }
    return std::nullopt;
}

namespace {

// What the value of a row is, where a person needs telling.
std::string valueOf(const std::string& flag) {
    static const std::vector<std::pair<std::string_view, std::string_view>> names = {
        {"--parse-rule", "a rule sentence, in quotes"},
        {"--location-probe", "the file to record in"},
        {"--route-peer-serve", "how many seconds to listen"},
        {"--route-peer-ask", "the gateway to ask"},
        {"--settings-sync-probe-has", "the tag to look for"},
    };
    for (const auto& [f, name] : names)
        if (f == flag) return std::string(name);
    return "the folder to write the pictures in";
}

std::string shownValue(const FlagRow& row) {
    switch (row.value) {
    case FlagValue::None: return "";
    case FlagValue::Required: return " <" + valueOf(row.flag) + ">";
    case FlagValue::Defaulted:
        return row.defaultValue.empty() ? " [value]" : " [value, " + row.defaultValue + " when left out]";
    case FlagValue::OptionalPlain: return " [value]";
    case FlagValue::Rest: return " [arguments...]";
    }
    return "";
}

} // namespace

std::optional<std::string> missingValue(const std::vector<std::string>& args) {
    for (const auto* rows : {&earlyFlagTable(), &flagTable()})
        for (const FlagRow& row : *rows) {
            if (row.always || row.value != FlagValue::Required) continue;
            const auto at = position(args, row);
            if (at && *at + 1 == args.size())
                return "Orvelline: '" + row.flag + "' needs a value after it (" + valueOf(row.flag) +
                       "), so nothing was launched.";
        }
    return std::nullopt;
}

std::string flagHelp() {
    std::string out = "Usage: Orvelline [flag [value]]\nWithout a flag it runs in the menu bar. The flags:\n";
    out += "  --help, -h  this list\n";
    for (const auto* rows : {&earlyFlagTable(), &flagTable()})
        for (const FlagRow& row : *rows) {
            if (row.always || row.flag.empty()) continue;
            out += "  " + row.flag + (row.prefix ? "..." : "") + shownValue(row) + "\n";
        }
    return out;
}

const std::vector<FlagRow>& earlyFlagTable() {
    static const std::vector<FlagRow> rows = {
        {"--parse-rule", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> { return RuleProbe::parseRule(*a.value); }, false, false, true},
        // The child read of stored positions: before any application object exists.
        {BarPositions::byNameFlag, FlagValue::Rest, {},
         [](const FlagArgs& a) -> std::optional<int> {
             BarPositions::printPositionsByName(a.rest);
             return 0;
         }},
    };
    return rows;
}

const std::vector<FlagRow>& flagTable() {
    static const std::vector<FlagRow> rows = {
        {"--reconnect-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return exitFor(QVDeviceMove::selftest()); }},
        {"--reconnect-windowshot", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             if (auto refused = CaptureGate::refusal()) return *refused;
             (void)platform::ui::Application::shared();
             return OrvellineReconnect::windowshot(*a.value);
         }},
        {"--permission-lint", FlagValue::None, {},
         [](const FlagArgs& a) -> std::optional<int> {
             GlyphCapture::persistValidation = false;
             OrvellinePermissionWizard::configure(false);
             return QVPermissionWizard::runLintCLI(a.all);
         }},
        // What this very process holds; a fresh copy the app starts answers with it.
        {QVPermissionWizard::permissionCheckFlag, FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             GlyphCapture::persistValidation = false;
             CurrentLocation::readOnly = true;
             OrvellinePermissionWizard::configure(false);
             OrvellinePermissionWizard::awaitScreenValidation(2.0);
             return QVPermissionWizard::runPermissionCheckCLI();
         }},
        {"--permission-windowshot", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             GlyphCapture::persistValidation = false;
             OrvellinePermissionWizard::configure(false);
             return QVPermissionWizard::runWindowshotCLI(*a.value);
         }},
        {"--permission-render", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             GlyphCapture::persistValidation = false;
             CurrentLocation::readOnly = true;
             return QVPermissionWizard::runRenderCLI(*a.value);
         }},
        {"--permission-shot", FlagValue::OptionalPlain, {},
         [](const FlagArgs& a) -> std::optional<int> {
             GlyphCapture::persistValidation = false;
             CurrentLocation::readOnly = true;
             return QVPermissionWizard::runShotCLI(a.all);
         }},
        {"--selftest-menu-kit", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             const auto report = MenuKitBridge::selftest();
             std::printf("%s\n", report.text.c_str());
             return report.code;
         }},
        {"--shot-menu-kit", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> { return MenuKitBridge::runShots(*a.value); }},
        // The account kit is configured for most command-line runs too; only
        // the running app's launch opens its gates.
        {"account kit set-up", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             ZentrovaPro::configure("trovanel", "orvelline");
             AccountGate::setBrowserReturnWired(true);
             return std::nullopt;
         },
         false, true},
        {"--selftest-keyring", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return AccountGate::keyringSelftest(); }},
        {"--clamshell-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return ClamshellState::selftest(); }},
        {"--selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return SelfTest::selftest(); }},
        {"--startup", FlagValue::None, {},
         [](const FlagArgs& a) -> std::optional<int> { return LoginItem::runCLI(a.all); }},
        {"--clock-selftest", FlagValue::OptionalPlain, {},
         [](const FlagArgs& a) -> std::optional<int> {
             ClockSelfTest::StartOrder start{{}, runLoopStep};
             for (const auto& step : menuBarStartSteps()) start.steps.push_back(step.name);
             return ClockSelfTest::run(a.value, start);
         }},
        {"--location-probe", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             auto& app = platform::ui::Application::shared();
             if (a.has("--activate")) {
                 app.setActivationPolicy(platform::ui::ActivationPolicy::Accessory);
                 app.activate(true);
             } else {
                 app.setActivationPolicy(platform::ui::ActivationPolicy::Prohibited);
             }
             return LocationProbe::run(*a.value);
         }},
        {"--weather-locations-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return WeatherLocationsSelfTest::run(); }},
        {"--weather-selftest", FlagValue::None, {},
         [](const FlagArgs& a) -> std::optional<int> { return WeatherSelfTest::run(a.has("--live")); }},
        {"--hide-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return HideSelfTest::run(); }},
        {"--remote", FlagValue::Rest, {},
         [](const FlagArgs& a) -> std::optional<int> { return RemoteClient::run(a.all); }},
        {"--place-divider", FlagValue::OptionalPlain, {},
         [](const FlagArgs& a) -> std::optional<int> {
             const auto x = number(a.value);
             const DividerDrag::Outcome o = x ? DividerDrag::place(*x) : DividerDrag::placeWhereThePlanWantsIt();
             std::printf("%s\n", o.summary.c_str());
             return exitFor(o.landed);
         }},
        {"--glyph-report", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return GlyphReport::run(); }},
        {"--events", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             std::printf("%s\n", EventLog::dump().c_str());
             return 0;
         }},
        {"--census-dump", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             platform::ui::Application::shared().setActivationPolicy(platform::ui::ActivationPolicy::Prohibited);
             return CensusDump::run();
         }},
        {"--persona-dump", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             platform::ui::Application::shared().setActivationPolicy(platform::ui::ActivationPolicy::Prohibited);
             return PersonaDump::run();
         }},
        {"--arrangement-report", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return ArrangementCommands::report(); }},
        {"--arrangement-status", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return ArrangementCommands::status(); }},
        {"--arrangement-save", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return ArrangementCommands::save(); }},
        {"--arrangement-restore", FlagValue::None, {},
         [](const FlagArgs& a) -> std::optional<int> { return ArrangementCommands::restore(a.has("--now")); }},
        // One update from the command line: the feed key as the app's launch
        // sets it, then the whole road to the swap; the copy this executable
        // belongs to is the one updated.
        {"--update-headless", FlagValue::None, {},
         [](const FlagArgs& a) -> std::optional<int> {
             QVUpdate::appKey = QVUpdate::feedKeyFromInfo();
             return QVUpdate::runHeadlessUpdate(a.has("--launch"));
         }},
        {"--selftest-update-experience", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             (void)platform::ui::Application::shared();
             QVUpdateExperience::adopt("Orvelline", std::nullopt, Theme::gold(), nullptr, true);
             const auto failures = QVUpdateExperience::selftest();
             for (const auto& f : failures) std::printf("FAIL %s\n", f.c_str());
             if (failures.empty()) std::printf("update experience: every decoy refused, every control accepted\n");
             else std::printf("update experience: %zu failure(s)\n", failures.size());
             std::fflush(stdout);
             return failures.empty() ? 0 : 1;
         }},
        {"--legacy-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return LegacyChecks::run(); }},
        {"--import-profile", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return ArrangementCommands::importProfile(); }},
        {"--invariant-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return InvariantSelfTest::run(); }},
        {"--census-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return CensusSelfTest::run(); }},
        {"--divider-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return DividerSelfTest::run(); }},
        {"--reveal-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return RevealSelfTest::run(); }},
        {"--conceal27-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return Conceal27SelfTest::run(); }},
        {"--power-policy-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return PowerPolicySelfTest::run(); }},
        {"--glyphs-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return GlyphsSelfTest::run(); }},
        {"--bucket-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return BucketSelfTest::run(); }},
        {"--separator-sheet", FlagValue::Defaulted, {},
         [](const FlagArgs& a) -> std::optional<int> {
             return SeparatorSheet::write(a.value && !a.value->empty() ? *a.value : SeparatorSheet::defaultPath());
         }},
        {"--chevron-sheet", FlagValue::Defaulted, {},
         [](const FlagArgs& a) -> std::optional<int> {
             return ChevronSheet::write(a.value && !a.value->empty() ? *a.value : ChevronSheet::defaultPath());
         }},
        {"--bucket-render", FlagValue::OptionalPlain, {},
         [](const FlagArgs& a) -> std::optional<int> {
             platform::ui::Application::shared().setActivationPolicy(platform::ui::ActivationPolicy::Prohibited);
             if (std::string problem; !LaunchDefaults::registerForCommandLine(&problem)) {
                 std::printf("FAIL %s\n", problem.c_str());
                 return 1;
             }
             return BucketRender::run(a.value && !a.value->empty() ? *a.value : BucketRender::defaultFolder());
         }},
        {"--glow-render", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> { return GlowRender::run(*a.value); }},
        {"--secondrow-render", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> { return SecondRowRender::run(*a.value); }},
        {"--secondrow-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return SecondRowSelfTest::run(); }},
        {"--separator-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return SeparatorSelfTest::run(); }},
        {"--spacing-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return SpacingSelfTest::run(); }},
        {"--move-probe", FlagValue::Rest, {},
         [](const FlagArgs& a) -> std::optional<int> {
             platform::ui::Application::shared().setActivationPolicy(platform::ui::ActivationPolicy::Prohibited);
             return ItemMover::probe(a.rest);
         }},
        {"--chrome-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return ChromeSelfTest::run(); }},
        {"--divider-report", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             platform::ui::Application::shared().setActivationPolicy(platform::ui::ActivationPolicy::Prohibited);
             return DividerSelfTest::report();
         }},
        {"--hang-recovery-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return HangRecovery::selfTest(); }},
        {"--panels-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             PanelsSelfTest::seatProbes() = [] { return std::optional(ownSeatProbes()); };
             return PanelsSelfTest::run();
         }},
        {"--battery-variant-pngs", FlagValue::OptionalPlain, {},
         [](const FlagArgs& a) -> std::optional<int> {
             const auto folder = BatterySheets::outputPath(a.value, "battery-variants", true);
             return exitFor(folder && BatteryLook::variantPNGs(*folder, 39, a.has("--charging"), a.has("--dark")));
         }},
        {"--battery-variants", FlagValue::OptionalPlain, {},
         [](const FlagArgs& a) -> std::optional<int> {
             const auto path = BatterySheets::outputPath(a.value, "battery-variants.png", false);
             return exitFor(path && BatteryLook::variantSheet(*path, 39, a.has("--charging"), a.has("--dark")));
         }},
        {"--clam-marker-options", FlagValue::OptionalPlain, {},
         [](const FlagArgs& a) -> std::optional<int> {
             const auto folder = BatterySheets::outputPath(a.value, "clam-marker", true);
             return exitFor(folder && BatteryLook::markerBallot(*folder));
         }},
        {"--mark-center", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return exitFor(BatteryLook::markCentreReport()); }},
        {"--mark-thin", FlagValue::OptionalPlain, {},
         [](const FlagArgs& a) -> std::optional<int> {
             const auto folder = BatterySheets::outputPath(a.value, "mark-thin", true);
             return exitFor(folder && BatteryLook::thinBallot(*folder));
         }},
        {"--pause-weights", FlagValue::OptionalPlain, {},
         [](const FlagArgs& a) -> std::optional<int> {
             const auto folder = BatterySheets::outputPath(a.value, "pause-weights", true);
             return exitFor(folder && BatteryLook::pauseWeightBallot(*folder));
         }},
        {"--held-concepts", FlagValue::OptionalPlain, {},
         [](const FlagArgs& a) -> std::optional<int> {
             const auto folder = BatterySheets::outputPath(a.value, "held-concepts", true);
             return exitFor(folder && BatteryLook::heldBallot(*folder));
         }},
        {"--battery-shot", FlagValue::OptionalPlain, {},
         [](const FlagArgs& a) -> std::optional<int> {
             const auto path = BatterySheets::outputPath(a.value, "battery-shot.png", false);
             return exitFor(path && BatteryLook::contactSheet(*path));
         }},
        {"--battery-panel-shot", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             (void)platform::ui::Application::shared();
             return BatteryPanelShot::run(*a.value);
         }},
        {"--battery-readout", FlagValue::Rest, {},
         [](const FlagArgs& a) -> std::optional<int> {
             (void)platform::ui::Application::shared();
             std::optional<std::string> png, simulate;
             if (!a.rest.empty()) png = a.rest[0];
             if (a.rest.size() > 1) simulate = a.rest[1];
             return BatteryVerb::now(png, simulate);
         }},
        {"--battery-selftest", FlagValue::None, {},
         [](const FlagArgs& a) -> std::optional<int> { return BatterySelfTest::run(a.has("--live")); }},
        {"--drain-now", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return DrainVerb::run(); }},
        {"--drain-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return DrainSelfTest::run(); }},
        {"--charge-report", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             std::printf("%s\n", ChargeWarden::reportRows().c_str());
             return 0;
         }},
        {"--charge-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             if (!ChargeWarden::selftest()) return 1;
             return ChargeNow::selftest() ? 0 : 1;
         }},
        {"--calendar-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return CalendarSelfTest::run(); }},
        {"--clock-panel-shot", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             (void)platform::ui::Application::shared();
             return ClockPanelShot::run(*a.value);
         }},
        {"--calendar-shot", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             (void)platform::ui::Application::shared();
             return CalendarShot::run(*a.value);
         }},
        {"--bluetooth-bar-variants", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             (void)platform::ui::Application::shared();
             return BluetoothBarVariants::run(*a.value);
         }},
        {"--bluetooth-panel-shot", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             (void)platform::ui::Application::shared();
             return BluetoothPanelShot::run(*a.value);
         }},
        {"--device-overview-shot", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             (void)platform::ui::Application::shared();
             return DeviceOverviewView::shot(*a.value);
         }},
        // The Wi-Fi passwords: the keychain check on a scratch keychain, and
        // a password kept from standard input for the name that follows.
        {"--wifi-keychain-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return WiFiPasswords::selftest(); }},
        {"--wifi-save-password", FlagValue::Rest, {},
         [](const FlagArgs& a) -> std::optional<int> {
             if (a.rest.empty()) return std::nullopt;
             std::string ssid;
             for (const auto& word : a.rest) ssid += (ssid.empty() ? "" : " ") + word;
             return WiFiPasswords::saveFromStdin(ssid);
         }},
        // The route peer: listen for a while, or ask a gateway once.
        {"--route-peer-serve", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             return RoutePeer::serveProbe(*a.value, MacModel::name().value_or(""));
         }},
        {"--route-peer-ask", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> { return RoutePeer::askProbe(*a.value); }},
        {"--wifi-panel-shot", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             (void)platform::ui::Application::shared();
             return WiFiPanelShot::run(*a.value);
         }},
        {"--metrics-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return MetricsSelfTest::run(); }},
        {"--readout-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return ReadoutSelfTest::run(); }},
        {"--combined-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return CombinedSelfTest::run(); }},
        {"--combined-panel-shot", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             (void)platform::ui::Application::shared();
             return CombinedPanelShot::run(*a.value);
         }},
        {"--compose-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return ComposeSelfTest::run(); }},
        {"--tools-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return ToolsSelfTest::run(); }},
        {"--currency-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return CurrencySelfTest::run(); }},
        {"--rules-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return RulesSelfTest::run(); }},
        {"--profiles-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return ProfilesSelfTest::run(); }},
        {"--clusters-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return ClustersSelfTest::run(); }},
        {"--arrangement-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return ArrangementSelfTest::run(); }},
        {"--layout-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return LayoutRestoreSelfTest::run(); }},
        {"--restore-await-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return RestoreAwaitSelfTest::run(); }},
        {"--realize-retry-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             return LayoutSync::RelaunchWait::selfTest(CheckList::standardOutput()) ? 0 : 1;
         }},
        {"--layout-sync-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             const auto vault = SettingsVault::shared();
             LayoutSync::SelfTestVault probes{[vault] { const auto t = vault->tokenForSelfTest(); return t && !t->empty(); },
                                              [vault] { vault->drainForSelfTest(); },
                                              [vault](const std::string& key) { return vault->isDeclaredForSelfTest(key); }};
             return LayoutSync::selfTest(CheckList::standardOutput(), probes);
         }},
        // The personas self test first proves it runs on the scratch curtain.
        {"--personas-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             CheckList c(CheckList::standardOutput(), "  ");
             c.check("a command-line run is on the scratch curtain, never the live one",
                     &CurtainState::store() != &platform::Defaults::standard());
             c.check("negative control: the app launched with no flags is not a command-line run",
                     !isCommandLineRun({"app"}));
             if (c.failures() > 0) return 1;
             return std::nullopt;
         }},
        {"--personas-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return PersonasSelfTest::run(); }},
        // Serving another program as its feedback hub, over pipes; only alone.
        {"--feedback-host", FlagValue::None, {},
         [](const FlagArgs& a) -> std::optional<int> {
             if (a.all.size() != 2) {
                 std::printf("Orvelline: --feedback-host takes no argument and is given alone, so nothing was "
                             "launched.\n");
                 return 2;
             }
             return FeedbackExternalHost::run();
         }},
        {"--settings-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return SettingsSelfTest::run(); }},
        {"--settings-sync-probe-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return SyncProbe::selfTest(); }},
        {"--settings-sync-probe-has", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             return SyncProbe::has(*a.value, SyncProbe::arg(a.all, "--dir").value_or(""));
         }},
        {"--settings-sync-probe", FlagValue::None, {},
         [](const FlagArgs& a) -> std::optional<int> { return SyncProbe::run(a.all); }},
        // Any other spelling, "--settings-sync-probe-has" without its tag included.
        {"--settings-sync-probe", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             std::fprintf(stderr, "%s\n", SyncProbe::unknownInvocation);
             return 2;
         },
         true},
        {"--settings-dedupe-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return SettingsVault::dedupeSelfTest(); }},
        {"--settings-readfree-selftest", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return SettingsVault::readFreeSelfTest(); }},
        // Without a folder the pictures go to a private folder of the run,
        // never a fixed name in the shared temporary folder.
        {"--settings-render", FlagValue::OptionalPlain, {},
         [](const FlagArgs& a) -> std::optional<int> { return SettingsRenderRun::run(a.value); }},
    };
    return rows;
}

} // namespace orv
