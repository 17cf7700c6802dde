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
        case FlagValue::RestRequired:
            if (!hasNext) continue;
            fa.rest.assign(args.begin() + long(*at) + 1, args.end());
            break;
        }
        if (auto code = row.action(fa)) return code;
    }
    return std::nullopt;
}

namespace {

// The value as --help shows it: <needed>, [may be left out], or what may
// follow a flag that takes none.
std::string shownValue(const FlagRow& row) {
    switch (row.value) {
    case FlagValue::None: return row.takes.empty() ? "" : " [" + row.takes + "]";
    case FlagValue::Required:
    case FlagValue::RestRequired: return " <" + row.takes + ">";
    case FlagValue::Defaulted:
        return row.defaultValue.empty() ? " [" + row.takes + "]" : " [" + row.takes + ", " + row.defaultValue + " when left out]";
    case FlagValue::OptionalPlain: return " [" + row.takes + "]";
    case FlagValue::Rest: return " [" + row.takes + "...]";
    }
    return "";
}

bool needsValue(const FlagRow& row) {
    return row.value == FlagValue::Required || row.value == FlagValue::RestRequired;
}

} // namespace

std::optional<std::string> missingValue(const std::vector<std::string>& args) {
    for (const auto* rows : {&earlyFlagTable(), &flagTable()})
        for (const FlagRow& row : *rows) {
            if (row.always || !needsValue(row)) continue;
            const auto at = position(args, row);
            if (at && *at + 1 == args.size())
                return "Orvelline: '" + row.flag + "' needs a value after it (" + row.takes +
                       "), so nothing was launched.";
        }
    return std::nullopt;
}

std::string refusedValue(const std::string& flag, const std::string& value) {
    for (const auto* rows : {&earlyFlagTable(), &flagTable()})
        for (const FlagRow& row : *rows)
            if (row.flag == flag && !row.takes.empty())
                return "Orvelline: '" + flag + "' takes " + row.takes + ", not '" + value + "', so nothing was launched.";
    return "Orvelline: '" + flag + "' cannot use '" + value + "', so nothing was launched.";
}

std::string flagHelp() {
    std::string out = "Usage: Orvelline [flag [value]]\nWithout a flag it runs in the menu bar. The flags:\n";
    out += "  --help, -h  lists the flags\n";
    for (const auto* rows : {&earlyFlagTable(), &flagTable()})
        for (const FlagRow& row : *rows) {
            // Steps between rows, and rows that only refine another, are no flags of their own.
            if (row.always || row.about.empty()) continue;
            out += "  " + row.flag + shownValue(row) + "  " + row.about + "\n";
        }
    return out;
}

const std::vector<FlagRow>& earlyFlagTable() {
    static const std::vector<FlagRow> rows = {
        {"--parse-rule", "prints the rule a sentence makes, as JSON (first argument only)",
         "a rule sentence, in quotes", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> { return RuleProbe::parseRule(*a.value); }, false, false, true},
        // The child read of stored positions: before any application object exists.
        {BarPositions::byNameFlag, "prints the stored positions of the named domains' items, one line each",
         "domains", FlagValue::Rest, {},
         [](const FlagArgs& a) -> std::optional<int> {
             BarPositions::printPositionsByName(a.rest);
             return 0;
         }},
    };
    return rows;
}

const std::vector<FlagRow>& flagTable() {
    static const std::vector<FlagRow> rows = {
        {"--reconnect-selftest", "checks the reconnect step after a move to a new Mac", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return exitFor(QVDeviceMove::selftest()); }},
        {"--reconnect-windowshot", "draws the reconnect window",
         "the folder to write the pictures in", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             if (auto refused = CaptureGate::refusal()) return *refused;
             (void)platform::ui::Application::shared();
             return OrvellineReconnect::windowshot(*a.value);
         }},
        {"--permission-lint", "checks the permission window's texts and steps", "", FlagValue::None, {},
         [](const FlagArgs& a) -> std::optional<int> {
             GlyphCapture::persistValidation = false;
             OrvellinePermissionWizard::configure(false);
             return QVPermissionWizard::runLintCLI(a.all);
         }},
        // What this very process holds; a fresh copy the app starts answers with it.
        {QVPermissionWizard::permissionCheckFlag, "prints which permissions this copy holds", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             GlyphCapture::persistValidation = false;
             CurrentLocation::readOnly = true;
             OrvellinePermissionWizard::configure(false);
             OrvellinePermissionWizard::awaitScreenValidation(2.0);
             return QVPermissionWizard::runPermissionCheckCLI();
         }},
        {"--permission-windowshot", "draws the permission window's steps",
         "the folder to write the pictures in", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             GlyphCapture::persistValidation = false;
             OrvellinePermissionWizard::configure(false);
             return QVPermissionWizard::runWindowshotCLI(*a.value);
         }},
        {"--permission-render", "draws the permission window's looks, light and dark",
         "the folder to write the pictures in", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             GlyphCapture::persistValidation = false;
             CurrentLocation::readOnly = true;
             return QVPermissionWizard::runRenderCLI(*a.value);
         }},
        {"--permission-shot", "shows one step of the permission window on the screen until ended (--light)",
         "step, summary when left out", FlagValue::OptionalPlain, {},
         [](const FlagArgs& a) -> std::optional<int> {
             GlyphCapture::persistValidation = false;
             CurrentLocation::readOnly = true;
             return QVPermissionWizard::runShotCLI(a.all);
         }},
        {"--selftest-menu-kit", "checks the menu kit", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             const auto report = MenuKitBridge::selftest();
             std::printf("%s\n", report.text.c_str());
             return report.code;
         }},
        {"--shot-menu-kit", "draws the menu kit's menus and dialogs",
         "the folder to write the pictures in", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> { return MenuKitBridge::runShots(*a.value); }},
        // The account kit is configured for most command-line runs too; only
        // the running app's launch opens its gates.
        {"account kit set-up", "", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             ZentrovaPro::configure("trovanel", "orvelline");
             AccountGate::setBrowserReturnWired(true);
             return std::nullopt;
         },
         false, true},
        {"--selftest-keyring", "checks the account's keychain items on a scratch keychain", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return AccountGate::keyringSelftest(); }},
        {"--clamshell-selftest", "checks the lid and display reading", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return ClamshellState::selftest(); }},
        {"--selftest", "checks the menu bar items, the curtain and the plan on scratch state", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return SelfTest::selftest(); }},
        {"--startup", "shows or changes whether the app opens at login", "status|on|off|repair", FlagValue::None, {},
         [](const FlagArgs& a) -> std::optional<int> { return LoginItem::runCLI(a.all); }},
        {"--clock-selftest", "checks the clock item and draws it into the file",
         "the file to draw it in", FlagValue::OptionalPlain, {},
         [](const FlagArgs& a) -> std::optional<int> {
             ClockSelfTest::StartOrder start{{}, runLoopStep};
             for (const auto& step : menuBarStartSteps()) start.steps.push_back(step.name);
             return ClockSelfTest::run(a.value, start);
         }},
        {"--location-probe", "asks for this Mac's location once and records the answer (with --activate, in front)",
         "the file to record in", FlagValue::Required, {},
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
        {"--weather-locations-selftest", "checks the weather places list", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return WeatherLocationsSelfTest::run(); }},
        {"--weather-selftest", "checks the weather item (with --live, against the weather service)",
         "", FlagValue::None, {},
         [](const FlagArgs& a) -> std::optional<int> { return WeatherSelfTest::run(a.has("--live")); }},
        {"--hide-selftest", "checks the curtain that hides items", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return HideSelfTest::run(); }},
        {"--remote", "asks the running app to do something (census, render-layout, collapse, expand, ...)",
         "verb and its arguments", FlagValue::Rest, {},
         [](const FlagArgs& a) -> std::optional<int> { return RemoteClient::run(a.all); }},
        {"--place-divider", "moves the divider to a position, or where the plan wants it",
         "x position", FlagValue::OptionalPlain, {},
         [](const FlagArgs& a) -> std::optional<int> {
             const auto x = number(a.value);
             const DividerDrag::Outcome o = x ? DividerDrag::place(*x) : DividerDrag::placeWhereThePlanWantsIt();
             std::printf("%s\n", o.summary.c_str());
             return exitFor(o.landed);
         }},
        {"--glyph-report", "prints the photographs kept of other apps' items", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return GlyphReport::run(); }},
        {"--events", "prints the app's event log", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             std::printf("%s\n", EventLog::dump().c_str());
             return 0;
         }},
        {"--census-dump", "prints every item on the bar as the app reads it", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             platform::ui::Application::shared().setActivationPolicy(platform::ui::ActivationPolicy::Prohibited);
             return CensusDump::run();
         }},
        {"--persona-dump", "prints the bar plans each persona makes for this Mac", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             platform::ui::Application::shared().setActivationPolicy(platform::ui::ActivationPolicy::Prohibited);
             return PersonaDump::run();
         }},
        {"--arrangement-report", "prints the saved arrangement of the bar beside the bar as it is",
         "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return ArrangementCommands::report(); }},
        {"--arrangement-status", "prints whether the bar matches the saved arrangement", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return ArrangementCommands::status(); }},
        {"--arrangement-save", "saves the bar's arrangement as it is now", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return ArrangementCommands::save(); }},
        {"--arrangement-restore", "puts the bar back as saved (with --now, without waiting)", "", FlagValue::None, {},
         [](const FlagArgs& a) -> std::optional<int> { return ArrangementCommands::restore(a.has("--now")); }},
        // One update from the command line: the feed key as the app's launch
        // sets it, then the whole road to the swap; the copy this executable
        // belongs to is the one updated.
        {"--update-headless", "checks for an update and installs it from the command line (with --launch, opens it after)",
         "", FlagValue::None, {},
         [](const FlagArgs& a) -> std::optional<int> {
             QVUpdate::appKey = QVUpdate::feedKeyFromInfo();
             return QVUpdate::runHeadlessUpdate(a.has("--launch"));
         }},
        {"--selftest-update-experience", "checks the update card, its in-use rules and its menu rows",
         "", FlagValue::None, {},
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
        {"--legacy-selftest", "checks the reading of a former product's settings", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return LegacyChecks::run(); }},
        {"--import-profile", "takes the bar arrangement from a former product's settings", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return ArrangementCommands::importProfile(); }},
        {"--invariant-selftest", "checks the rules the bar's layout always keeps", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return InvariantSelfTest::run(); }},
        {"--census-selftest", "checks the reading of the bar", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return CensusSelfTest::run(); }},
        {"--divider-selftest", "checks the divider's placing", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return DividerSelfTest::run(); }},
        {"--reveal-selftest", "checks revealing hidden items", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return RevealSelfTest::run(); }},
        {"--conceal27-selftest", "checks hiding items through the system's menu-bar agent", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return Conceal27SelfTest::run(); }},
        {"--power-policy-selftest", "checks the power rules", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return PowerPolicySelfTest::run(); }},
        {"--glyphs-selftest", "checks the photographs of other apps' items", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return GlyphsSelfTest::run(); }},
        {"--bucket-selftest", "checks the board", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return BucketSelfTest::run(); }},
        {"--separator-sheet", "draws every divider style on one sheet", "file", FlagValue::Defaulted, {},
         [](const FlagArgs& a) -> std::optional<int> {
             return SeparatorSheet::write(a.value && !a.value->empty() ? *a.value : SeparatorSheet::defaultPath());
         }},
        {"--chevron-sheet", "draws every toggle style on one sheet", "file", FlagValue::Defaulted, {},
         [](const FlagArgs& a) -> std::optional<int> {
             return ChevronSheet::write(a.value && !a.value->empty() ? *a.value : ChevronSheet::defaultPath());
         }},
        {"--bucket-render", "draws the board", "folder", FlagValue::OptionalPlain, {},
         [](const FlagArgs& a) -> std::optional<int> {
             platform::ui::Application::shared().setActivationPolicy(platform::ui::ActivationPolicy::Prohibited);
             if (std::string problem; !LaunchDefaults::registerForCommandLine(&problem)) {
                 std::printf("FAIL %s\n", problem.c_str());
                 return 1;
             }
             return BucketRender::run(a.value && !a.value->empty() ? *a.value : BucketRender::defaultFolder());
         }},
        {"--glow-render", "draws the glow of revealed items",
         "the folder to write the pictures in", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> { return GlowRender::run(*a.value); }},
        {"--secondrow-render", "draws the Row 1 panel", "the folder to write the pictures in", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> { return SecondRowRender::run(*a.value); }},
        {"--secondrow-selftest", "checks the Row 1 panel", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return SecondRowSelfTest::run(); }},
        {"--separator-selftest", "checks the divider item", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return SeparatorSelfTest::run(); }},
        {"--spacing-selftest", "checks the spacing between items", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return SpacingSelfTest::run(); }},
        {"--move-probe", "moves one item on the bar and prints how it went", "item and where", FlagValue::Rest, {},
         [](const FlagArgs& a) -> std::optional<int> {
             platform::ui::Application::shared().setActivationPolicy(platform::ui::ActivationPolicy::Prohibited);
             return ItemMover::probe(a.rest);
         }},
        {"--chrome-selftest", "checks the look of the app's window chrome", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return ChromeSelfTest::run(); }},
        {"--divider-report", "prints where the divider is and where the plan wants it", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             platform::ui::Application::shared().setActivationPolicy(platform::ui::ActivationPolicy::Prohibited);
             return DividerSelfTest::report();
         }},
        {"--hang-recovery-selftest", "checks the relaunch after a hang", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return HangRecovery::selfTest(); }},
        {"--panels-selftest", "checks the dropdown panels", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             PanelsSelfTest::seatProbes() = [] { return std::optional(ownSeatProbes()); };
             return PanelsSelfTest::run();
         }},
        {"--battery-variant-pngs", "draws each battery look as its own picture (--charging, --dark)",
         "folder", FlagValue::OptionalPlain, {},
         [](const FlagArgs& a) -> std::optional<int> {
             const auto folder = BatterySheets::outputPath(a.value, "battery-variants", true);
             return exitFor(folder && BatteryLook::variantPNGs(*folder, 39, a.has("--charging"), a.has("--dark")));
         }},
        {"--battery-variants", "draws every battery look on one sheet (--charging, --dark)",
         "file", FlagValue::OptionalPlain, {},
         [](const FlagArgs& a) -> std::optional<int> {
             const auto path = BatterySheets::outputPath(a.value, "battery-variants.png", false);
             return exitFor(path && BatteryLook::variantSheet(*path, 39, a.has("--charging"), a.has("--dark")));
         }},
        {"--clam-marker-options", "draws the lid-closed marks to choose from", "folder", FlagValue::OptionalPlain, {},
         [](const FlagArgs& a) -> std::optional<int> {
             const auto folder = BatterySheets::outputPath(a.value, "clam-marker", true);
             return exitFor(folder && BatteryLook::markerBallot(*folder));
         }},
        {"--mark-center", "prints where the battery mark sits in its icon", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return exitFor(BatteryLook::markCentreReport()); }},
        {"--mark-thin", "draws the thin battery marks to choose from", "folder", FlagValue::OptionalPlain, {},
         [](const FlagArgs& a) -> std::optional<int> {
             const auto folder = BatterySheets::outputPath(a.value, "mark-thin", true);
             return exitFor(folder && BatteryLook::thinBallot(*folder));
         }},
        {"--pause-weights", "draws the charging pause marks in each weight", "folder", FlagValue::OptionalPlain, {},
         [](const FlagArgs& a) -> std::optional<int> {
             const auto folder = BatterySheets::outputPath(a.value, "pause-weights", true);
             return exitFor(folder && BatteryLook::pauseWeightBallot(*folder));
         }},
        {"--held-concepts", "draws the charge-held looks to choose from", "folder", FlagValue::OptionalPlain, {},
         [](const FlagArgs& a) -> std::optional<int> {
             const auto folder = BatterySheets::outputPath(a.value, "held-concepts", true);
             return exitFor(folder && BatteryLook::heldBallot(*folder));
         }},
        {"--battery-shot", "draws the battery item's looks on one sheet", "file", FlagValue::OptionalPlain, {},
         [](const FlagArgs& a) -> std::optional<int> {
             const auto path = BatterySheets::outputPath(a.value, "battery-shot.png", false);
             return exitFor(path && BatteryLook::contactSheet(*path));
         }},
        {"--battery-panel-shot", "draws the battery dropdown",
         "the folder to write the pictures in", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             (void)platform::ui::Application::shared();
             return BatteryPanelShot::run(*a.value);
         }},
        {"--battery-readout", "prints the battery reading now, and draws it",
         "picture and simulated state", FlagValue::Rest, {},
         [](const FlagArgs& a) -> std::optional<int> {
             (void)platform::ui::Application::shared();
             std::optional<std::string> png, simulate;
             if (!a.rest.empty()) png = a.rest[0];
             if (a.rest.size() > 1) simulate = a.rest[1];
             return BatteryVerb::now(png, simulate);
         }},
        {"--battery-selftest", "checks the battery item (with --live, against this Mac's battery)",
         "", FlagValue::None, {},
         [](const FlagArgs& a) -> std::optional<int> { return BatterySelfTest::run(a.has("--live")); }},
        {"--drain-now", "prints what drains the battery now", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return DrainVerb::run(); }},
        {"--drain-selftest", "checks the battery drain watch", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return DrainSelfTest::run(); }},
        {"--charge-report", "prints the charge limit's state", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             std::printf("%s\n", ChargeWarden::reportRows().c_str());
             return 0;
         }},
        {"--charge-selftest", "checks the charge limit", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             if (!ChargeWarden::selftest()) return 1;
             return ChargeNow::selftest() ? 0 : 1;
         }},
        {"--calendar-selftest", "checks the calendar in the clock's dropdown", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return CalendarSelfTest::run(); }},
        {"--clock-panel-shot", "draws the clock dropdown",
         "the folder to write the pictures in", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             (void)platform::ui::Application::shared();
             return ClockPanelShot::run(*a.value);
         }},
        {"--calendar-shot", "draws the calendar", "the folder to write the pictures in", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             (void)platform::ui::Application::shared();
             return CalendarShot::run(*a.value);
         }},
        {"--bluetooth-bar-variants", "draws the Bluetooth item's looks",
         "the folder to write the pictures in", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             (void)platform::ui::Application::shared();
             return BluetoothBarVariants::run(*a.value);
         }},
        {"--bluetooth-panel-shot", "draws the Bluetooth dropdown",
         "the folder to write the pictures in", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             (void)platform::ui::Application::shared();
             return BluetoothPanelShot::run(*a.value);
         }},
        {"--device-overview-shot", "draws the device overview pane",
         "the folder to write the pictures in", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             (void)platform::ui::Application::shared();
             return DeviceOverviewView::shot(*a.value);
         }},
        // The Wi-Fi passwords: the keychain check on a scratch keychain, and
        // a password kept from standard input for the name that follows.
        {"--wifi-keychain-selftest", "checks the keeping of Wi-Fi passwords on a scratch keychain",
         "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return WiFiPasswords::selftest(); }},
        {"--wifi-save-password", "keeps the password read from standard input for a network",
         "the network's name", FlagValue::RestRequired, {},
         [](const FlagArgs& a) -> std::optional<int> {
             std::string ssid;
             for (const auto& word : a.rest) ssid += (ssid.empty() ? "" : " ") + word;
             return WiFiPasswords::saveFromStdin(ssid);
         }},
        // The route peer: listen for a while, or ask a gateway once.
        {"--route-peer-serve", "answers other Macs' route questions for a while",
         "how many seconds to listen, 0 to 3600", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             const auto seconds = number(a.value);
             if (!seconds || *seconds < 0 || *seconds > RoutePeer::longestServeProbe) {
                 std::printf("%s\n", refusedValue("--route-peer-serve", *a.value).c_str());
                 return 2;
             }
             return RoutePeer::serveProbe(*seconds, MacModel::name().value_or(""));
         }},
        {"--route-peer-ask", "asks a gateway Mac once about its route", "the gateway to ask", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> { return RoutePeer::askProbe(*a.value); }},
        {"--wifi-panel-shot", "draws the Wi-Fi dropdown",
         "the folder to write the pictures in", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             (void)platform::ui::Application::shared();
             return WiFiPanelShot::run(*a.value);
         }},
        {"--metrics-selftest", "checks the metrics item", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return MetricsSelfTest::run(); }},
        {"--readout-selftest", "checks the readout items", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return ReadoutSelfTest::run(); }},
        {"--combined-selftest", "checks the combined item", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return CombinedSelfTest::run(); }},
        {"--combined-panel-shot", "draws the combined item's dropdown",
         "the folder to write the pictures in", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             (void)platform::ui::Application::shared();
             return CombinedPanelShot::run(*a.value);
         }},
        {"--compose-selftest", "checks the readout composer", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return ComposeSelfTest::run(); }},
        {"--tools-selftest", "checks the tools panel", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return ToolsSelfTest::run(); }},
        {"--currency-selftest", "checks the currency converter", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return CurrencySelfTest::run(); }},
        {"--rules-selftest", "checks the rules and their sentences", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return RulesSelfTest::run(); }},
        {"--profiles-selftest", "checks the display setups and their plans", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return ProfilesSelfTest::run(); }},
        {"--clusters-selftest", "checks the clusters of related items", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return ClustersSelfTest::run(); }},
        {"--arrangement-selftest", "checks saving and restoring the arrangement", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return ArrangementSelfTest::run(); }},
        {"--layout-selftest", "checks restoring a layout", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return LayoutRestoreSelfTest::run(); }},
        {"--restore-await-selftest", "checks the wait for apps before a restore", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return RestoreAwaitSelfTest::run(); }},
        {"--realize-retry-selftest", "checks the retry of a synced layout after a relaunch", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             return LayoutSync::RelaunchWait::selfTest(CheckList::standardOutput()) ? 0 : 1;
         }},
        {"--layout-sync-selftest", "checks syncing layouts through the account", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             const auto vault = SettingsVault::shared();
             LayoutSync::SelfTestVault probes{[vault] { const auto t = vault->tokenForSelfTest(); return t && !t->empty(); },
                                              [vault] { vault->drainForSelfTest(); },
                                              [vault](const std::string& key) { return vault->isDeclaredForSelfTest(key); }};
             return LayoutSync::selfTest(CheckList::standardOutput(), probes);
         }},
        // The personas self test first proves it runs on the scratch curtain.
        {"--personas-selftest", "", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             CheckList c(CheckList::standardOutput(), "  ");
             c.check("a command-line run is on the scratch curtain, never the live one",
                     &CurtainState::store() != &platform::Defaults::standard());
             c.check("negative control: the app launched with no flags is not a command-line run",
                     !isCommandLineRun({"app"}));
             if (c.failures() > 0) return 1;
             return std::nullopt;
         }},
        {"--personas-selftest", "checks the personas' bar plans on the scratch curtain", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return PersonasSelfTest::run(); }},
        // Serving another program as its feedback hub, over pipes; only alone.
        {"--feedback-host", "serves another program as its feedback hub over pipes (given alone)",
         "", FlagValue::None, {},
         [](const FlagArgs& a) -> std::optional<int> {
             if (a.all.size() != 2) {
                 std::printf("Orvelline: --feedback-host takes no argument and is given alone, so nothing was "
                             "launched.\n");
                 return 2;
             }
             return FeedbackExternalHost::run();
         }},
        {"--settings-selftest", "checks the Settings window's panes", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return SettingsSelfTest::run(); }},
        {"--settings-sync-probe-selftest", "checks the settings sync probe", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return SyncProbe::selfTest(); }},
        {"--settings-sync-probe-has", "says whether the synced settings hold a tag (--dir names their folder)",
         "the tag to look for", FlagValue::Required, {},
         [](const FlagArgs& a) -> std::optional<int> {
             return SyncProbe::has(*a.value, SyncProbe::arg(a.all, "--dir").value_or(""));
         }},
        {"--settings-sync-probe", "prints the synced settings' record", "", FlagValue::None, {},
         [](const FlagArgs& a) -> std::optional<int> { return SyncProbe::run(a.all); }},
        // Any other spelling, "--settings-sync-probe-has" without its tag included.
        {"--settings-sync-probe", "", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> {
             std::fprintf(stderr, "%s\n", SyncProbe::unknownInvocation);
             return 2;
         },
         true},
        {"--settings-dedupe-selftest", "checks that synced settings are written once", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return SettingsVault::dedupeSelfTest(); }},
        {"--settings-readfree-selftest", "checks that reading synced settings writes nothing", "", FlagValue::None, {},
         [](const FlagArgs&) -> std::optional<int> { return SettingsVault::readFreeSelfTest(); }},
        // Without a folder the pictures go to a private folder of the run,
        // never a fixed name in the shared temporary folder.
        {"--settings-render", "draws every Settings pane", "folder", FlagValue::OptionalPlain, {},
         [](const FlagArgs& a) -> std::optional<int> { return SettingsRenderRun::run(a.value); }},
    };
    return rows;
}

} // namespace orv
