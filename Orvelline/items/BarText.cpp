#include "Orvelline/items/BarText.hpp"

#include "platform/defaults/Defaults.hpp"

namespace orv::BarText {

BarMetrics metrics() {
    auto& d = platform::Defaults::standard();
    BarMetrics m;
    m.fontSize = d.get(benchFontSizeKey) ? d.getDouble(benchFontSizeKey) : platform::Font::menuBarFontSize;
    m.textLift = d.get(benchBaselineOffsetKey) ? d.getDouble(benchBaselineOffsetKey) : defaultLift;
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
