#include "Orvelline/items/ReadoutModule.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/items/BarText.hpp"
#include "Orvelline/items/RateText.hpp"
#include "platform/defaults/Defaults.hpp"

namespace orv {

std::optional<ElementSpec> ReadoutModule::spec(const std::string& id) const {
    for (const auto& e : elements)
        if (e.id == id) return e;
    return std::nullopt;
}

ElementIDs ReadoutModule::defaultIDs() const {
    for (const auto& p : presets)
        if (p.id == defaultPresetID) return p.ids;
    return presets.empty() ? ElementIDs{} : presets.front().ids;
}

std::optional<ReadoutPreset> ReadoutModule::preset(const ElementIDs& matching) const {
    for (const auto& p : presets)
        if (p.ids == matching) return p;
    return std::nullopt;
}

namespace {

int widthIn(const ReadoutModule& module, const ElementIDs& of, const platform::Font& font) {
    const std::string text = module.sample ? module.sample(of) : std::string();
    double w = text.empty() ? 0 : platform::text::width(text, font);
    if (std::find(of.begin(), of.end(), "icon") != of.end()) w += 22;
    return int(std::lround(w));
}

} // namespace

int ReadoutModule::width(const ElementIDs& of) const { return widthIn(*this, of, BarText::font()); }

std::vector<ReadoutPreset> ReadoutModule::presetsByWidth() const {
    // The bar font is read from the defaults once for every preset.
    const platform::Font font = BarText::font();
    std::vector<std::pair<int, const ReadoutPreset*>> measured;
    for (const auto& p : presets) measured.push_back({widthIn(*this, p.ids, font), &p});
    std::stable_sort(measured.begin(), measured.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ReadoutPreset> out;
    for (const auto& m : measured) out.push_back(*m.second);
    return out;
}

namespace {

const ElementSpec kSpacer{"spacer", "Space", "Extra room between this and the next item"};

ReadoutModule makeWeather() {
    ReadoutModule m;
    m.key = "weatherDesign";
    m.name = "Weather";
    m.enableSwitchTitle = "Show weather in the menu bar";
    m.elements = {
        {"icon", "Condition icon", "Sun, cloud or rain, following the sky right now"},
        {"temp", "Temperature", "The current temperature in degrees"},
        {"feels", "Feels like", "What it feels like with wind and humidity"},
        {"precip", "Chance of rain", "How likely rain is right now, as a percentage"},
        {"humidity", "Humidity", "Relative humidity, as a percentage"},
        {"wind", "Wind", "Wind speed, as the forecast states it"},
        {"condition", "Condition", "The forecast in words, shortened to fit"},
        kSpacer,
    };
    m.presets = {
        {"icon-temp", "Icon and temperature", "The reading almost everyone wants, and the default.", {"icon", "temp"}},
        {"icon-only", "Just the icon", "The sky at a glance, no numbers.", {"icon"}},
        {"temp-only", "Temperature only", "The narrowest reading that still says something.", {"temp"}},
        {"temp-rain", "Temperature and rain", "For deciding whether to take the umbrella.", {"icon", "temp", "precip"}},
        {"feels", "Temperature and feels-like", "What the thermometer says, and what you will actually feel.",
         {"icon", "temp", "feels"}},
        {"everything", "Everything", "Temperature, feels-like and rain at once. The widest one.",
         {"icon", "temp", "feels", "precip"}},
    };
    m.defaultPresetID = "icon-temp";
    m.iconSymbol = "cloud.sun";
    m.sample = &WeatherSample::render;
    return m;
}

ReadoutModule makeMetrics() {
    ReadoutModule m;
    m.key = "metricsDesign";
    m.name = "Metrics";
    m.enableSwitchTitle = "Show metrics in the menu bar";
    m.elements = {
        {"cpu", "Processor", "How busy the processor is, as a percentage"},
        {"memory", "Memory", "How much memory is in use, as a percentage"},
        {"netdown", "Download", "Bytes per second coming in right now"},
        {"netup", "Upload", "Bytes per second going out right now"},
        {"disk", "Disk", "How full the startup disk is, as a percentage"},
        kSpacer,
    };
    m.presets = {
        {"cpu-only", "Processor only", "The one number most people actually watch.", {"cpu"}},
        {"cpu-mem", "Processor and memory", "The pair that explains most slowdowns.", {"cpu", "memory"}},
        {"cpu-mem-net", "Processor, memory and download", "Adds the network, and the default.",
         {"cpu", "memory", "netdown"}},
        {"network", "Network both ways", "Down and up, for watching a transfer.", {"netdown", "netup"}},
        {"everything", "Everything", "All five at once. The widest one by a distance.",
         {"cpu", "memory", "netdown", "netup", "disk"}},
    };
    m.defaultPresetID = "cpu-mem-net";
    m.sample = &MetricsSample::render;
    return m;
}

platform::Defaults& storeOr(platform::Defaults* store) { return store ? *store : platform::Defaults::standard(); }

} // namespace

namespace Readouts {

const ReadoutModule& weather() {
    static const ReadoutModule m = makeWeather();
    return m;
}

const ReadoutModule& metrics() {
    static const ReadoutModule m = makeMetrics();
    return m;
}

const std::vector<ReadoutModule>& all() {
    static const std::vector<ReadoutModule> both{weather(), metrics()};
    return both;
}

} // namespace Readouts

namespace ReadoutStore {

ElementIDs ids(const ReadoutModule& module, platform::Defaults* store) {
    const auto stored = storeOr(store).getStringArray(module.key);
    if (!stored) return module.defaultIDs();
    ElementIDs kept;
    for (const auto& id : *stored)
        if (module.spec(id)) kept.push_back(id);
    return kept.empty() ? module.defaultIDs() : kept;
}

void set(const ReadoutModule& module, const ElementIDs& ids, platform::Defaults* store) {
    platform::ValueArray array;
    for (const auto& id : ids) array.emplace_back(id);
    storeOr(store).set(module.key, platform::Value(std::move(array)));
}

void clear(const ReadoutModule& module, platform::Defaults* store) { storeOr(store).remove(module.key); }

} // namespace ReadoutStore

namespace WeatherSample {

std::string render(const ElementIDs& ids) {
    std::string out;
    for (const auto& id : ids) {
        if (id == "temp") out += " 72°";
        else if (id == "feels") out += " (68°)";
        else if (id == "precip") out += " 22%";
        else if (id == "humidity") out += " 44%";
        else if (id == "wind") out += " 14mph";
        else if (id == "condition") out += " Partly Sunny";
        else if (id == "spacer") out += "  ";
    }
    return out;
}

} // namespace WeatherSample

namespace MetricsSample {

Composed compose(const ElementIDs& ids, const std::function<std::optional<std::string>(const std::string&)>& part) {
    Composed out;
    std::string pad;
    for (const auto& id : ids) {
        if (id == "spacer") {
            pad += ' '; // the spacer's room trails the whole text
            continue;
        }
        const auto p = part(id);
        if (!p) continue;
        if (out.parts > 0) out.text += "  ";
        out.text += *p;
        ++out.parts;
    }
    out.text += pad;
    return out;
}

std::string render(const ElementIDs& ids) {
    return compose(ids, [](const std::string& id) -> std::optional<std::string> {
               if (id == "cpu") return "C 34%";
               if (id == "memory") return "M 62%";
               if (id == "netdown") return "\u2193" + MetricsSampler::fmtRate(sampleDown);
               if (id == "netup") return "\u2191" + MetricsSampler::fmtRate(sampleUp);
               if (id == "disk") return "D 71%";
               return std::nullopt;
           })
        .text;
}

} // namespace MetricsSample

} // namespace orv
