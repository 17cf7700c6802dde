#include "Orvelline/items/BarText.hpp"

#include <cmath>
#include <optional>

#include "platform/defaults/Defaults.hpp"

namespace orv::BarText {

namespace {
// A bench value that is a finite number within its range, else absent: one
// stray value must not blank or stretch every item's text.
std::optional<double> benchValue(const char* key, double low, double high) {
    auto& d = platform::Defaults::standard();
    if (!d.isNumber(key)) return std::nullopt;
    const double x = d.getDouble(key);
    if (!std::isfinite(x) || x < low || x > high) return std::nullopt;
    return x;
}
} // namespace

BarMetrics metrics() {
    BarMetrics m;
    m.fontSize = benchValue(benchFontSizeKey, minBenchFontSize, maxBenchFontSize).value_or(platform::Font::menuBarFontSize);
    m.textLift = benchValue(benchBaselineOffsetKey, -maxBenchLift, maxBenchLift).value_or(defaultLift);
    return m;
}

platform::Font font() { return platform::Font::monospacedDigit(metrics().fontSize); }

double lift() { return metrics().textLift; }

platform::TextAttributes attributes(const platform::Color& color) {
    const BarMetrics m = metrics();
    platform::TextAttributes a;
    a.font = platform::Font::monospacedDigit(m.fontSize);
    a.color = color;
    a.baselineOffset = m.textLift;
    return a;
}

} // namespace orv::BarText
