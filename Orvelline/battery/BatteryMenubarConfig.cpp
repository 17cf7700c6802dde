#include "Orvelline/battery/BatteryMenubarConfig.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/graphics/Symbols.hpp"

namespace orv {
namespace {

using Names = std::vector<std::string>;

const Names& chargingList() {
    static const Names names = {"battery.100percent.bolt", "battery.100.bolt", "bolt.fill"};
    return names;
}

const Names& fullList() {
    static const Names names = {"battery.100percent", "battery.100"};
    return names;
}

Names levelList(int percent) {
    if (percent < 10) return {"battery.0percent", "battery.0", "battery.25percent", "battery.25"};
    if (percent < 35) return {"battery.25percent", "battery.25"};
    if (percent < 60) return {"battery.50percent", "battery.50"};
    if (percent < 85) return {"battery.75percent", "battery.75"};
    return fullList();
}

std::string percentPiece(const MacBattery& mac) { return " " + std::to_string(mac.percent) + "%"; }

// The time the time element means: to full while charging, to empty
// otherwise (the estimate to empty never stands in for the time to full).
std::optional<int64_t> timeFor(const MacBattery& mac) {
    return mac.isCharging ? mac.minutesToFull : mac.minutesRemaining;
}

std::string timePiece(int64_t minutes) { return " " + BatteryGlyph::timeText(minutes); }

} // namespace

namespace BatteryGlyph {

std::vector<std::string> candidates(int percent, bool charging) { return charging ? chargingList() : levelList(percent); }

std::optional<platform::Image> resolve(int percent, bool charging) {
    const std::string description = "Battery " + std::to_string(percent) + "%";
    for (const std::string& name : candidates(percent, charging))
        if (auto img = platform::symbols::symbol(name, platform::symbols::Configuration{}, description)) return img;
    return platform::symbols::symbol("battery.50", platform::symbols::Configuration{}, "Battery");
}

std::string timeText(int64_t minutes) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(minutes / 60),
                  static_cast<long long>(minutes % 60));
    return buf;
}

} // namespace BatteryGlyph

namespace BatteryMenubarConfig {

PowerState state(const MacBattery& mac) {
    if (mac.isCharging) return PowerState::charging;
    if (!mac.isPluggedIn) return PowerState::draining;
    return mac.isFullyCharged ? PowerState::charged : PowerState::paused;
}

Config resolve(const MacBattery& mac, const ItemComposition& composition, BatteryLook::HeldStyle heldStyle) {
    const PowerState st = state(mac);
    const BarElements list = composition.elements(st);
    auto holds = [&](BarElement e) { return std::find(list.begin(), list.end(), e) != list.end(); };
    const std::string tag = BatteryLook::stackLabel();
    Config config;
    if (st == PowerState::paused && holds(BarElement::icon)) {
        config.symbolCandidates = levelList(mac.percent);
        if (holds(BarElement::label) && !tag.empty()) config.text += " " + tag;
        if (BatteryLook::showsNumber(heldStyle)) config.text += percentPiece(mac);
        return config;
    }
    for (BarElement e : list) {
        switch (e) {
        case BarElement::icon:
            config.symbolCandidates = st == PowerState::charged    ? fullList()
                                    : st == PowerState::charging ? chargingList()
                                    : st == PowerState::draining ? levelList(mac.percent)
                                                                 : config.symbolCandidates;
            break;
        case BarElement::percent: config.text += percentPiece(mac); break;
        case BarElement::timeRemaining:
            if (const auto minutes = timeFor(mac)) config.text += timePiece(*minutes);
            else if (!holds(BarElement::percent)) config.text += percentPiece(mac);
            break;
        case BarElement::pauseMark: config.pauseMarker = st == PowerState::paused; break;
        case BarElement::label:
            if (!tag.empty()) config.text += " " + tag;
            break;
        case BarElement::spacer: config.text += "  "; break;
        }
    }
    return config;
}

Config resolve(const MacBattery& mac, bool detailed, bool showsPercent, bool pluggedShowsPercent) {
    if (!detailed)
        return {mac.isCharging ? chargingList() : levelList(mac.percent), showsPercent ? percentPiece(mac) : "", false};
    if (mac.isCharging) {
        const auto minutes = timeFor(mac);
        return {chargingList(), minutes && !pluggedShowsPercent ? timePiece(*minutes) : percentPiece(mac), false};
    }
    if (mac.isPluggedIn && mac.isFullyCharged) return {fullList(), pluggedShowsPercent ? percentPiece(mac) : "", false};
    if (mac.isPluggedIn) return {chargingList(), percentPiece(mac), true};
    const auto minutes = mac.minutesRemaining;
    return {levelList(mac.percent), minutes ? timePiece(*minutes) : percentPiece(mac), false};
}

} // namespace BatteryMenubarConfig

} // namespace orv
