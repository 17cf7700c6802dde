#include "Orvelline/readouts/CombinedStyle.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/defaults/Defaults.hpp"

namespace orv {

using platform::Value;
using platform::ValueDict;

namespace CombinedNames {

const char* rawValue(CombinedSegment s) {
    switch (s) {
    case CombinedSegment::time: return "time";
    case CombinedSegment::weather: return "weather";
    case CombinedSegment::battery: return "battery";
    }
    return "time";
}

const char* title(CombinedSegment s) {
    switch (s) {
    case CombinedSegment::time: return "Time";
    case CombinedSegment::weather: return "Weather";
    case CombinedSegment::battery: return "Battery";
    }
    return "Time";
}

const char* rawValue(CombinedSeparator s) {
    switch (s) {
    case CombinedSeparator::dot: return "dot";
    case CombinedSeparator::bullet: return "bullet";
    case CombinedSeparator::pipe: return "pipe";
    case CombinedSeparator::slash: return "slash";
    case CombinedSeparator::space: return "space";
    }
    return "dot";
}

const char* title(CombinedSeparator s) {
    switch (s) {
    case CombinedSeparator::dot: return "Middle dot  \u00B7";
    case CombinedSeparator::bullet: return "Bullet  \u2022";
    case CombinedSeparator::pipe: return "Pipe  |";
    case CombinedSeparator::slash: return "Slash  /";
    case CombinedSeparator::space: return "Space only";
    }
    return "Middle dot  \u00B7";
}

const char* text(CombinedSeparator s) {
    switch (s) {
    case CombinedSeparator::dot: return " \u00B7 ";
    case CombinedSeparator::bullet: return " \u2022 ";
    case CombinedSeparator::pipe: return " | ";
    case CombinedSeparator::slash: return " / ";
    case CombinedSeparator::space: return "  ";
    }
    return " \u00B7 ";
}

const char* rawValue(WeatherSegmentFormat f) { return f == WeatherSegmentFormat::tempUnit ? "tempUnit" : "temp"; }
const char* title(WeatherSegmentFormat f) { return f == WeatherSegmentFormat::tempUnit ? "88\u00B0F" : "88\u00B0"; }

const char* rawValue(BatterySegmentFormat f) {
    switch (f) {
    case BatterySegmentFormat::percent: return "percent";
    case BatterySegmentFormat::percentBolt: return "percentBolt";
    case BatterySegmentFormat::percentTime: return "percentTime";
    }
    return "percentBolt";
}

const char* title(BatterySegmentFormat f) {
    switch (f) {
    case BatterySegmentFormat::percent: return "80%";
    case BatterySegmentFormat::percentBolt: return "80%\u26A1 (bolt while charging)";
    case BatterySegmentFormat::percentTime: return "80% 1:12 (time remaining)";
    }
    return "80%";
}

std::optional<CombinedSegment> segment(std::string_view raw) {
    for (auto s : segments)
        if (raw == rawValue(s)) return s;
    return std::nullopt;
}

std::optional<CombinedSeparator> separator(std::string_view raw) {
    for (auto s : separators)
        if (raw == rawValue(s)) return s;
    return std::nullopt;
}

} // namespace CombinedNames

// ---- Sections ------------------------------------------------------------------

const char* CombinedSections::rawValue(Kind k) { return k == Kind::weather ? "weather" : "battery"; }
const char* CombinedSections::title(Kind k) { return k == Kind::weather ? "Weather" : "Battery"; }
const char* CombinedSections::subtitle(Kind k) {
    return k == Kind::weather ? "The temperature after the time."
                              : "The charge percentage, with a bolt while it is plugged in.";
}

ValueDict CombinedSections::encoded() const { return {{"weather", Value(weather)}, {"battery", Value(battery)}}; }

CombinedSections CombinedSections::decode(const std::map<std::string, bool>& dict) {
    CombinedSections s;
    if (const auto it = dict.find("weather"); it != dict.end()) s.weather = it->second;
    if (const auto it = dict.find("battery"); it != dict.end()) s.battery = it->second;
    return s;
}

CombinedSections CombinedSections::load() {
    std::map<std::string, bool> booleans;
    if (const auto stored = platform::Defaults::standard().getDictionary(key))
        for (const auto& [name, value] : *stored)
            if (const auto b = value.asBool()) booleans[name] = *b;
    return decode(booleans);
}

void CombinedSections::save() const { platform::Defaults::standard().set(key, Value(encoded())); }

// ---- Style ----------------------------------------------------------------------

ValueDict CombinedStyle::encoded() const {
    platform::ValueArray names;
    for (auto s : order) names.emplace_back(CombinedNames::rawValue(s));
    return {{"order", Value(std::move(names))},
            {"separator", Value(CombinedNames::rawValue(separator))},
            {"weather", Value(CombinedNames::rawValue(weather))},
            {"battery", Value(CombinedNames::rawValue(battery))}};
}

CombinedStyle CombinedStyle::decode(const ValueDict& dict) {
    CombinedStyle style;
    const auto text = [&dict](const char* name) -> std::optional<std::string> {
        const auto it = dict.find(name);
        return it == dict.end() ? std::nullopt : it->second.asString();
    };
    if (const auto it = dict.find("order"); it != dict.end())
        if (const auto names = it->second.asStringArray()) {
            std::vector<CombinedSegment> order;
            for (const auto& name : *names)
                if (const auto s = CombinedNames::segment(name); s && std::find(order.begin(), order.end(), *s) == order.end())
                    order.push_back(*s);
            for (auto s : CombinedNames::segments)
                if (std::find(order.begin(), order.end(), s) == order.end()) order.push_back(s);
            style.order = order;
        }
    if (const auto raw = text("separator"))
        if (const auto s = CombinedNames::separator(*raw)) style.separator = *s;
    if (text("weather") == "tempUnit") style.weather = WeatherSegmentFormat::tempUnit;
    const auto battery = text("battery");
    if (battery == "percent") style.battery = BatterySegmentFormat::percent;
    else if (battery == "percentTime") style.battery = BatterySegmentFormat::percentTime;
    return style;
}

CombinedStyle CombinedStyle::load() {
    return decode(platform::Defaults::standard().getDictionary(key).value_or(ValueDict{}));
}

void CombinedStyle::save() const { platform::Defaults::standard().set(key, Value(encoded())); }

std::optional<std::vector<CombinedSegment>> CombinedStyle::moved(CombinedSegment segment, int by) const {
    const auto at = std::find(order.begin(), order.end(), segment);
    if (at == order.end()) return std::nullopt;
    const long target = long(at - order.begin()) + by;
    if (target < 0 || target >= long(order.size())) return std::nullopt;
    std::vector<CombinedSegment> out = order;
    out.erase(out.begin() + (at - order.begin()));
    out.insert(out.begin() + target, segment);
    return out;
}

// ---- Compose --------------------------------------------------------------------

namespace CombinedCompose {

std::string weatherSegment(int tempF) { return std::to_string(tempF) + "\u00B0"; }

std::string weatherSegment(int tempF, WeatherSegmentFormat format) {
    return weatherSegment(tempF) + (format == WeatherSegmentFormat::tempUnit ? "F" : "");
}

std::string batterySegment(int percent, bool pluggedIn) {
    return std::to_string(percent) + "%" + (pluggedIn ? "\u26A1" : "");
}

std::string batterySegment(int percent, bool pluggedIn, const Text& eta, BatterySegmentFormat format) {
    if (format == BatterySegmentFormat::percent) return std::to_string(percent) + "%";
    if (format == BatterySegmentFormat::percentTime && eta && !eta->empty())
        return std::to_string(percent) + "% " + *eta;
    return batterySegment(percent, pluggedIn);
}

std::string eta(long long minutes) {
    if (minutes < 0) minutes = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld:%02lld", minutes / 60, minutes % 60);
    return buf;
}

std::string text(const Text& clock, const Text& weather, const Text& battery) {
    std::string out;
    for (const Text* t : {&clock, &weather, &battery}) {
        if (!*t || (*t)->empty()) continue;
        if (!out.empty()) out += " \u00B7 ";
        out += **t;
    }
    return out;
}

std::string text(const Text& clock, const Text& weather, const Text& battery, const CombinedSections& sections) {
    return text(clock, sections.weather ? weather : std::nullopt, sections.battery ? battery : std::nullopt);
}

std::vector<CombinedSegment> orderedSegments(const SegmentTexts& segments, const CombinedStyle& style,
                                             const CombinedSections& sections) {
    std::vector<CombinedSegment> out;
    for (auto s : style.order) {
        if (s == CombinedSegment::weather && !sections.weather) continue;
        if (s == CombinedSegment::battery && !sections.battery) continue;
        const auto it = segments.find(s);
        if (it == segments.end() || !it->second || it->second->empty()) continue;
        out.push_back(s);
    }
    return out;
}

std::vector<std::string> parts(const SegmentTexts& segments, const CombinedStyle& style,
                               const CombinedSections& sections) {
    std::vector<std::string> out;
    for (auto s : orderedSegments(segments, style, sections)) out.push_back(*segments.at(s));
    return out;
}

std::string text(const SegmentTexts& segments, const CombinedStyle& style, const CombinedSections& sections) {
    std::string out;
    for (const auto& part : parts(segments, style, sections)) {
        if (!out.empty()) out += CombinedNames::text(style.separator);
        out += part;
    }
    return out;
}

} // namespace CombinedCompose
} // namespace orv
