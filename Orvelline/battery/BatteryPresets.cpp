#include "Orvelline/battery/BatteryPresets.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/battery/BatteryMenubarConfig.hpp"
#include "Orvelline/items/BarText.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Text.hpp"

namespace orv {

namespace BatteryPresets {

const std::vector<Preset>& all() {
    using E = BarElement;
    static const std::vector<Preset> presets = {
        {"icon-only", "Just the icon", "The quietest one. Level and charging state, no text.", ItemComposition({E::icon})},
        {"icon-percent", "Icon and percentage", "What macOS shows when you turn its own percentage on.",
         ItemComposition({E::icon, E::percent})},
        {"percent-only", "Percentage only", "The number alone. The narrowest reading that still says something.",
         ItemComposition({E::percent})},
        {"percent-hold", "Percentage, and the hold",
         "The number on its own, plus a pause mark while the charge is held.",
         ItemComposition::eachState({E::percent}, {E::percent}, {E::percent}, {E::pauseMark, E::percent})},
        {"quiet-on-power", "Quiet on power, number on battery",
         "Just the sign while it charges. The number the moment you unplug.",
         ItemComposition::eachState({E::icon}, {E::icon}, {E::icon, E::percent}, {E::icon, E::pauseMark})},
        {"icon-time", "Icon and time", "Always the clock: time to full, or time left.",
         ItemComposition({E::icon, E::timeRemaining})},
        {defaultID, "Percentage while charging, time on battery",
         "The number you can act on. Full on power, just the battery.",
         ItemComposition::eachState({E::icon}, {E::icon, E::percent}, {E::icon, E::timeRemaining}, {E::icon})},
        {"label-percent", "Labeled percentage", "A BAT tag and the number. Reads as a gauge in the stacked layout.",
         ItemComposition({E::label, E::percent})},
        {"everything", "Percentage and time",
         "Both numbers, in every state: how full it is, and how long that lasts.",
         ItemComposition({E::icon, E::percent, E::timeRemaining})},
    };
    return presets;
}

std::optional<Preset> preset(const std::string& id) {
    for (const Preset& p : all())
        if (p.id == id) return p;
    return std::nullopt;
}

std::optional<Preset> match(const ItemComposition& composition) {
    for (const Preset& p : all())
        if (p.composition == composition) return p;
    return std::nullopt;
}

double width(const ItemComposition& composition) {
    const MacBattery sample{.percent = 80, .minutesRemaining = 142};
    const auto config = BatteryMenubarConfig::resolve(sample, composition);
    double points = config.symbolCandidates.empty() ? 0 : 22;
    if (config.pauseMarker) points += 11;
    points += platform::text::width(config.text, BarText::font());
    return std::round(points);
}

std::vector<Preset> byWidth() {
    std::vector<std::pair<double, Preset>> measured;
    for (const Preset& p : all()) measured.emplace_back(width(p.composition), p);
    std::stable_sort(measured.begin(), measured.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Preset> out;
    for (auto& [w, p] : measured) out.push_back(std::move(p));
    return out;
}

} // namespace BatteryPresets

namespace CompositionStore {

ItemComposition load(const std::string& key, const ItemComposition& fallback) {
    const auto bytes = platform::Defaults::standard().getData(key);
    if (!bytes) return fallback;
    return ItemComposition::decode(*bytes).value_or(fallback);
}

bool save(const ItemComposition& composition, const std::string& key) {
    return platform::Defaults::standard().set(key, platform::Value::data(composition.encode()));
}

void clear(const std::string& key) { (void)platform::Defaults::standard().remove(key); }

ItemComposition battery() {
    const auto preset = BatteryPresets::preset(BatteryPresets::defaultID);
    return load(batteryKey, preset ? preset->composition : ItemComposition({BarElement::icon, BarElement::percent}));
}

bool setBattery(const ItemComposition& composition) { return save(composition, batteryKey); }

} // namespace CompositionStore

} // namespace orv
