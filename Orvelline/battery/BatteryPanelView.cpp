#include "Orvelline/battery/BatteryPanelView.hpp"

#include <algorithm>
#include <regex>

namespace orv {

std::string BatteryPanelView::shortName(const std::string& name) {
    auto at = name.find("'s ");
    size_t skip = 3;
    if (at == std::string::npos) {
        at = name.find("\u2019s ");
        skip = std::string("\u2019s ").size();
    }
    return at == std::string::npos ? name : name.substr(at + skip);
}

std::string BatteryPanelView::noBatteryCaption(const std::string& symbol) {
    return symbol == "laptopcomputer" ? "Battery not read just now" : "On wall power";
}

std::vector<BTDevice> BatteryPanelView::heroDevices(const BatteryReading& reading) {
    std::vector<BTDevice> levelled;
    for (const BTDevice& d : reading.devices)
        if (d.connected && d.wearableLevel()) levelled.push_back(d);
    std::stable_sort(levelled.begin(), levelled.end(),
                     [](const BTDevice& a, const BTDevice& b) { return *a.wearableLevel() < *b.wearableLevel(); });
    std::vector<BTDevice> kept;
    std::copy_if(levelled.begin(), levelled.end(), std::back_inserter(kept),
                 [](const BTDevice& d) { return !d.isChargingCase(); });
    if (kept.empty()) kept = levelled;
    if (kept.size() > 2) kept.resize(2);
    return kept;
}

std::string BatteryPanelView::heroName(const BTDevice& device, const std::vector<BTDevice>& among) {
    static const std::regex radioCode(R"(\s+[TR]X-?[0-9A-Fa-f]{3,}$)");
    auto base = [](const BTDevice& d) { return std::regex_replace(shortName(d.name), radioCode, ""); };
    const std::string mine = base(device);
    for (const BTDevice& other : among)
        if (!(other == device) && base(other) == mine) return shortName(device.name);
    return mine;
}

std::string BatteryPanelView::deviceCaption(const std::string& levels, bool charging, bool inCase,
                                            const std::optional<std::string>& part) {
    std::string state;
    if (!inCase) state = charging ? "Charging" : "";
    else if (part) state = *part + " in case";
    else state = levels.empty() ? "Charging in case" : "In case";
    if (levels.empty() && state.empty()) return "Connected";
    if (levels.empty()) return state;
    return state.empty() ? levels : levels + " \u00B7 " + state;
}

} // namespace orv
