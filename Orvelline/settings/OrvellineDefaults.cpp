#include "Orvelline/settings/OrvellineDefaults.hpp"

#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "platform/defaults/Defaults.hpp"

namespace orv {

namespace OrvellineDefaults {

const std::vector<std::pair<std::string, platform::Value>>& atlas() {
    using platform::Value;
    // The enumerated settings hold the raw value of their first case.
    static const std::vector<std::pair<std::string, Value>> table = {
        {"clockEnabled", Value(true)},
        {"weatherEnabled", Value(true)},
        {"batteryEnabled", Value(true)},
        {"metricsEnabled", Value(false)},
        {"hideEnabled", Value(true)},
        {"hideAutoCollapseSeconds", Value(12.0)},
        {"hideCollapsed", Value(true)},
        {"batteryShowPercent", Value(true)},
        {"batteryPluggedShowsPercent", Value(true)},
        {"batteryShowDevices", Value(true)},
        {"batteryShowMacName", Value(true)}, // nothing reads it
        {"batteryShowMacSymbol", Value(true)},
        {"batteryMacNameColor", Value(true)},
        {"batteryDetailedState", Value(true)},
        {"batteryLayout", Value("column")},
        {"batteryIconStyle", Value("system")},
        {"batteryHeldStyle", Value("plugNumber")},
        {"batteryStackLabel", Value("BAT")},
        {"batteryLowAccent", Value(true)},
        {"batteryClamshellMark", Value(true)},
        {"batteryLowPercent", Value(20)},
        {"calendarEnabled", Value(true)},
        {"calendarWeekNumbers", Value(false)},
        {"calendarFirstWeekday", Value(1)},
        {"weatherSource", Value("automatic")},
        {"metricsShowCPU", Value(true)}, // the four metricsShow keys: nothing reads them
        {"metricsShowMemory", Value(true)},
        {"metricsShowNetwork", Value(true)},
        {"metricsShowDisk", Value(false)},
        {"worldClocksEnabled", Value(true)},
        {"clockTimeTravel", Value(false)},
        {"revealOnEmptyClick", Value(true)},
        {"revealOnScroll", Value(true)},
        {"revealSecondRow", Value(true)},
        {"glyphsEnabled", Value(true)},
    };
    return table;
}

void registerAtlas() {
    static const platform::ValueDict values(atlas().begin(), atlas().end());
    platform::Defaults::standard().registerDefaults(values);
}

void registerDerived() { Curtain::registerTwoDividerDefault(IconPlan::load()); }

} // namespace OrvellineDefaults

bool moduleOn(const std::string& key) {
    const auto value = platform::Defaults::standard().get(key);
    return value && value->asBool().value_or(false);
}

} // namespace orv
