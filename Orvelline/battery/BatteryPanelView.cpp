#include "Orvelline/battery/BatteryPanelView.hpp"
#include "Orvelline/battery/BatteryServices.hpp"

#include <algorithm>
#include <charconv>
#include <regex>

#include "Orvelline/battery/BatteryLook.hpp"
#include "Orvelline/battery/BatteryComposition.hpp"
#include "Orvelline/battery/DeviceConnection.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/panels/Panel.hpp"

namespace orv {
namespace {

using Rows = std::vector<TextRow>;
constexpr size_t kListCap = 6;

// "%.1f°C" with a "." whatever the locale.
std::string celsius(double c) {
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, c, std::chars_format::fixed, 1).ptr;
    return std::string(buf, end) + "\u00B0C";
}

std::string heroSymbol(const MacBattery& mac) {
    const bool drainsOnCharger = mac.isPluggedIn && mac.packWatts && *mac.packWatts <= -0.5;
    if (mac.isCharging && !drainsOnCharger) return "battery.100.bolt";
    if (mac.percent > 75) return "battery.100";
    return mac.percent > 40 ? "battery.50" : "battery.25";
}

// Plugged in, not charging, and the system says why: a held charge.
bool holding(const MacBattery& mac) { return mac.isPluggedIn && !mac.isCharging && mac.notChargingReason; }

std::string levelsText(const BTDevice& d) {
    std::string out;
    if (d.left) out = "L " + std::to_string(*d.left) + "%";
    if (d.right) out += (out.empty() ? "" : " \u00B7 ") + std::string("R ") + std::to_string(*d.right) + "%";
    return out;
}

Panel::HeroSide deviceSide(const BTDevice& d, std::string name) {
    return {d.symbolName(), std::move(name), std::to_string(d.wearableLevel().value_or(0)),
            BatteryPanelView::deviceCaption(levelsText(d), d.charging, d.inCase, d.inCasePart), std::nullopt};
}

Panel::ViewPtr hero(const MacBattery& mac, const std::vector<BTDevice>& beside, double w) {
    const auto tint = BatteryLook::stateTint(mac);
    if (beside.empty())
        return Panel::hero(heroSymbol(mac), std::to_string(mac.percent), "%", mac.stateText(), w, tint, false);
    const Panel::HeroSide macSide{"laptopcomputer", "This Mac", std::to_string(mac.percent), mac.stateText(), tint};
    if (beside.size() == 1)
        return Panel::splitHero(macSide, deviceSide(beside[0], BatteryPanelView::shortName(beside[0].name)), w);
    return Panel::triHero({macSide, deviceSide(beside[0], BatteryPanelView::heroName(beside[0], beside)),
                           deviceSide(beside[1], BatteryPanelView::heroName(beside[1], beside))},
                          w);
}

void section(std::vector<Panel::ViewPtr>& bands, const std::string& title, double w) {
    bands.push_back(Panel::divider(w));
    bands.push_back(Panel::sectionHeader(title, w));
}

void nowSection(std::vector<Panel::ViewPtr>& bands, const MacBattery& mac, double w) {
    const bool held = holding(mac);
    Rows rows;
    if (auto time = mac.timeRow()) rows.push_back(*time);
    for (const TextRow& r : mac.powerRows())
        if (!(held && r.first == "Battery" && r.second == "Holding steady")) rows.push_back(r);
    if (held) rows.emplace_back("Charging", "Paused");
    if (mac.lowPowerMode) rows.emplace_back("Low Power Mode", "On");
    if (rows.empty()) return;
    section(bands, "Now", w);
    for (const auto& [label, value] : rows)
        bands.push_back(Panel::row(std::nullopt, label, value, w, platform::FontWeight::Medium,
                                   label == "Battery" ? BatteryLook::stateTint(mac) : std::nullopt));
}

void drainSection(std::vector<Panel::ViewPtr>& bands, const DrainReading& drain, double w) {
    if (drain.isEmpty()) return;
    section(bands, "Using the most", w);
    const auto add = [&](const std::string& label, const std::string& value) {
        bands.push_back(Panel::row(std::nullopt, label, value, w));
    };
    if (auto headline = drain.headline()) add(*headline, drain.windowText);
    for (const auto& r : drain.rows) add(r.name, std::to_string(r.share) + "%");
    if (!drain.screenHeldBy.empty()) {
        std::string names;
        for (const auto& n : drain.screenHeldBy) names += (names.empty() ? "" : ", ") + n;
        add("Screen held on by", names);
    }
    for (const auto& m : drain.microphone)
        add("Microphone", m.minutes >= 1 ? m.name + ", " + MacBattery::durationText(m.minutes) : m.name);
}

void macSection(std::vector<Panel::ViewPtr>& bands, const MacBattery& mac, double w) {
    Rows rows;
    if (auto cycles = mac.cyclesText()) rows.emplace_back("Cycles", *cycles);
    if (mac.healthPercent) rows.emplace_back("Health", std::to_string(*mac.healthPercent) + "%");
    if (mac.condition) rows.emplace_back("Condition", *mac.condition);
    if (mac.temperatureC) rows.emplace_back("Temperature", celsius(*mac.temperatureC));
    if (rows.empty()) return;
    section(bands, "This Mac", w);
    for (const auto& [label, value] : rows) bands.push_back(Panel::row(std::nullopt, label, value, w));
}

void historySection(std::vector<Panel::ViewPtr>& bands, const BatteryHistory::History& history, double w) {
    const auto series = BatteryHistory::series(history, 48);
    if (!series) return;
    section(bands, "Last 48 hours", w);
    bands.push_back(Panel::graph(*series, w, 66, Theme::gold()));
    if (auto span = BatteryHistory::spanText(history)) bands.push_back(Panel::row(std::nullopt, "Covering", *span, w));
}

} // namespace

BatteryPanelView::BatteryPanelView(const BatteryReading& reading, const BatteryHistory::History& history,
                                   const DrainReading& drain, double width, std::weak_ptr<void> target,
                                   PanelSelector settingsAction, PanelSelector refreshAction)
    : View(platform::Rect{0, 0, width, 10}) {
    std::vector<Panel::ViewPtr> bands;
    std::vector<BTDevice> beside;
    if (reading.mac) {
        const MacBattery& mac = *reading.mac;
        beside = heroDevices(reading);
        bands.push_back(hero(mac, beside, width));
        nowSection(bands, mac, width);
        drainSection(bands, drain, width);
        macSection(bands, mac, width);
        historySection(bands, history, width);
    } else if (BatteryServices::deviceOverview) {
        // No battery to show: the Mac itself leads, without a number.
        bands.push_back(BatteryServices::deviceOverview(width, true));
    }
    // Those with levels first, then those the system gives none for: a
    // connected accessory is never missing from its own dropdown.
    std::vector<const BTDevice*> listed;
    for (const BTDevice& d : reading.devices)
        if (d.connected && d.hasAnyLevel() && std::find(beside.begin(), beside.end(), d) == beside.end())
            listed.push_back(&d);
    for (const BTDevice& d : reading.devices)
        if (d.connected && !d.hasAnyLevel()) listed.push_back(&d);
    if (!listed.empty()) {
        section(bands, "Connected devices", width);
        for (size_t i = 0; i < std::min(listed.size(), kListCap); ++i)
            bands.push_back(Panel::row(std::nullopt, listed[i]->name, listed[i]->detailText(), width,
                                       platform::FontWeight::Medium, std::nullopt, true));
    }
    // Accessories seen earlier: one row per pair, its case folded in.
    const auto away = DeviceConnection::lastReadingRows(reading.devices);
    if (!away.empty()) {
        section(bands, "Not connected \u00B7 last reading", width);
        for (size_t i = 0; i < std::min(away.size(), kListCap); ++i)
            bands.push_back(Panel::row(std::nullopt, shortName(away[i].name), away[i].value, width,
                                       platform::FontWeight::Medium, std::nullopt, true));
    }
    if (reading.mac && BatteryItem::showsMacName() && BatteryServices::deviceOverview) {
        bands.push_back(BatteryServices::deviceOverview(width, false));
    }
    bands.push_back(Panel::footer(width, {{"Refresh", target, std::move(refreshAction)},
                                          {"Battery Settings\u2026", target, std::move(settingsAction)}}));
    const auto column = Panel::stack(bands, width, 10, 0);
    setFrame(platform::Rect{frame().origin.x, frame().origin.y, width, column->frame().size.height});
    column->setFrame(platform::Rect{0, 0, column->frame().size.width, column->frame().size.height});
    column->setAutoresizingMask(platform::ui::autoresize::widthSizable | platform::ui::autoresize::heightSizable);
    addSubview(column);
}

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
