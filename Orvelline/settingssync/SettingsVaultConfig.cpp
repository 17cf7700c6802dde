#include "Orvelline/settingssync/SettingsVaultConfig.hpp"

#include <nlohmann/json.hpp>

#include <array>

#include "Orvelline/account/ZentrovaPro.hpp"
#include "Orvelline/bluetooth/BluetoothLook.hpp"
#include "Orvelline/carryover/LegacyIdentity.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/clock/EventWindow.hpp"
#include "Orvelline/curtain/LogoLook.hpp"
#include "Orvelline/curtain/SeparatorStyle.hpp"
#include "Orvelline/curtain/ToggleStyle.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/profiles/OwnSeats.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "Orvelline/readouts/MacNameLook.hpp"
#include "Orvelline/restore/Arrangement.hpp"
#include "Orvelline/rules/RuleCoding.hpp"
#include "Orvelline/weather/WeatherSource.hpp"
#include "Orvelline/wifi/WiFiSpeed.hpp"

namespace orv {
namespace {

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Each incoming support file must read as its own store reads it here.
bool productFileCheck(const std::string& name, const std::string& bytes) {
    if (name == "rules.json") return RuleCoding::decodeList(bytes).has_value();
    if (name == "layout.json") return !SettingsSyncServices::checkLayout || SettingsSyncServices::checkLayout(bytes);
    if (name == "layouts.json")
        return !SettingsSyncServices::checkNamedLayouts || SettingsSyncServices::checkNamedLayouts(bytes);
    if (startsWith(name, "icon-plan")) return IconPlan::decode(bytes).has_value();
    if (startsWith(name, "arrangement-")) return Arrangement::decode(bytes).has_value();
    if (startsWith(name, "seats-")) return OwnSeats::File::decode(bytes).has_value();
    if (startsWith(name, "persona-before-")) return Personas::decodeBefore(bytes).has_value();
    if (startsWith(name, "persona-")) return Personas::decodeStamp(bytes).has_value();
    if (startsWith(name, "readouts-")) {
        // A setup's readout switches: an object of Booleans.
        const auto j = nlohmann::json::parse(bytes, nullptr, false);
        if (!j.is_object()) return false;
        for (const auto& [key, value] : j.items())
            if (!value.is_boolean()) return false;
        return true;
    }
    return true;
}

template <class Range, class Raw>
std::vector<platform::Value> rawValues(const Range& cases, Raw raw) {
    std::vector<platform::Value> out;
    for (const auto& c : cases) out.emplace_back(std::string(raw(c)));
    return out;
}

template <class Look>
std::vector<platform::Value> ids(const std::vector<Look>& catalogue) {
    return rawValues(catalogue, [](const Look& l) { return l.id; });
}

// The keys that hold one of a fixed set, from the catalogues their readers
// resolve them against, so that a new look travels as soon as it exists.
std::map<std::string, std::vector<platform::Value>> productChoices() {
    using platform::Value;
    std::map<std::string, std::vector<Value>> out;
    out[ToggleStyle::key] = ids(ToggleStyle::all());
    out[SeparatorStyle::styleKey] = ids(SeparatorStyle::all());
    out[SeparatorStyle::colorKey] = ids(SeparatorStyle::swatches());
    out[LogoLook::styleKey] = rawValues(std::array{LogoLook::Style::curtain, LogoLook::Style::chevron},
                                        [](LogoLook::Style s) { return LogoLook::rawValue(s); });
    out[LogoLook::colorKey] = rawValues(std::array{LogoLook::ClosedColor::gold, LogoLook::ClosedColor::black},
                                        [](LogoLook::ClosedColor c) { return LogoLook::rawValue(c); });
    out[WeatherSources::key] =
        rawValues(std::array{WeatherSource::automatic, WeatherSource::nws, WeatherSource::weatherKit},
                  [](WeatherSource s) { return WeatherSources::rawValue(s); });
    out[MacNameLook::styleKey] =
        rawValues(MacNameLook::allStyles, [](MacNameLook::Style s) { return MacNameLook::rawValue(s); });
    out[MacNameLook::whenKey] =
        rawValues(MacNameLook::allWhens, [](MacNameLook::When w) { return MacNameLook::rawValue(w); });
    out[BluetoothLook::styleKey] =
        rawValues(BluetoothLook::allStyles, [](BluetoothLook::BarStyle s) { return BluetoothLook::rawValue(s); });
    out[WiFiSpeed::modeKey] =
        rawValues(WiFiSpeedModes::all, [](WiFiSpeedMode m) { return WiFiSpeedModes::rawValue(m); });
    // The calendar's window is a number of days, one of its cases.
    for (const auto c : EventWindow::allCases) out[EventWindow::defaultsKey].emplace_back(int64_t(c));
    return out;
}

} // namespace

const std::vector<std::string>& orvellineDeclaredKeys() {
    static const std::vector<std::string> keys = {
        "clockEnabled", "clockFormat", "clockAccentHex", "clockFirstWeekday", "worldClocks", "worldClocksEnabled",
        "weatherEnabled", "weatherSource", "weatherLabel", "weatherLat", "weatherLon", "batteryEnabled",
        "batteryShowPercent", "batteryPluggedShowsPercent", "batteryShowDevices", "batteryShowMacName",
        "batteryShowMacNameLaptop", "batteryShowMacSymbol", "batteryMacNameStyle", "batteryMacNameColor",
        "batteryMacNameHex", "batteryMacNameWhen", "batteryMacNameText", "bluetoothEnabled", "bluetoothBarStyle",
        "wifiEnabled", "wifiSpeedMode", "wifiSpeedNetworks", "batteryDetailedState", "metricsEnabled",
        "calendarEnabled", "calendarWindow", "calendarFirstWeekday", "calendarWeekNumbers", "calendarDisabledIDs",
        "separatorStyle", "separatorColor", "toggleStyle", "hideEnabled", "hideTwoDividers",
        "hideAutoCollapseSeconds", "closedCurtainColor", "curtainStyle", "curtainMakesRoom", "curtainAutoClose",
        "revealOnScroll", "revealOnEmptyClick", "revealSecondRow", "revealAppMenuMargin", "dragIntoFirstRow",
        "glyphsEnabled", "arrangementKeepEnabled", "toolsRecentSwatches", "combinedEnabled",
        "orvelline.combined.sections", "orvelline.combined.style", "QVUpdateAutoCheck", "QVUpdateAutoDownload",
        "QVUpdateAutoInstall", "QVUpdateSilentWhenActive"};
    return keys;
}

std::string SettingsVaultConfig::defaultHub() { return ZentrovaPro::hub(); }

SettingsVaultConfig SettingsVaultConfig::orvelline() {
    SettingsVaultConfig c;
    c.appKey = "trovanel";
    c.hub = defaultHub();
    c.supportDir = SUPPORT_DIR;
    for (const auto& key : orvellineDeclaredKeys())
        c.declaredDefaults[key] = key == "batteryMacNameText" ? SettingsScope::device : SettingsScope::account;
    c.declaredDefaultsPatterns = {{"NSStatusItem Preferred Position ", SettingsScope::device},
                                  {"NSWindow Frame orvelline.", SettingsScope::device}};
    c.declaredFiles = {{"rules.json", SettingsScope::account},
                       {"layout.json", SettingsScope::account},
                       {"layouts.json", SettingsScope::account},
                       {"icon-plan.json", SettingsScope::device}};
    for (const char* prefix : {"icon-plan-", "arrangement-", "readouts-", "seats-", "persona-"})
        c.declaredFilePatterns.push_back({prefix, ".json", SettingsScope::device});
    // Layout sync merges its two files; until it fills the hooks a resolver
    // answers none, so the local file stays.
    c.fileResolvers["layout.json"] = [](const std::optional<std::string>& local, const std::string& incoming) {
        return SettingsSyncServices::resolveLayout ? SettingsSyncServices::resolveLayout(local, incoming)
                                                   : std::nullopt;
    };
    c.fileResolvers["layouts.json"] = [](const std::optional<std::string>& local, const std::string& incoming) {
        return SettingsSyncServices::resolveNamedLayouts ? SettingsSyncServices::resolveNamedLayouts(local, incoming)
                                                         : std::nullopt;
    };
    c.incomingRewrite = [](const std::string& key, const platform::Value& value) {
        return std::pair<std::string, platform::Value>(LegacyIdentity::modernizeKey(key),
                                                       LegacyIdentity::modernizeAny(value));
    };
    c.schemaVersion = 1;
    c.fileCheck = productFileCheck;
    // One Mac's layout is a few kilobytes; the account's half holds 256 KB.
    c.incomingFileLimits = {{"layout.json", 64 * 1024}, {"layouts.json", 128 * 1024}};
    c.numberRanges = {{"hideAutoCollapseSeconds", {0, 86400}},
                      {"calendarFirstWeekday", {1, 7}},
                      {"clockFirstWeekday", {1, 7}},
                      {"weatherLat", {-90, 90}},
                      {"weatherLon", {-180, 180}},
                      // Points from the bar's left end; no display is wider than 6,016.
                      {"revealAppMenuMargin", {0, 6016}}};
    c.valueChoices = productChoices();
    return c;
}

} // namespace orv
