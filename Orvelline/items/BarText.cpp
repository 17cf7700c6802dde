#include "Orvelline/items/BarText.hpp"

#include <algorithm>
#include <cctype>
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

platform::AttributedString steadyPart(const std::string& prefix, const std::string& value,
                                      const std::vector<std::string>& widest, const platform::TextAttributes& attrs) {
    const auto measure = [&](const std::string& text) {
        return platform::text::size(platform::AttributedString(text, attrs)).width;
    };
    const double own = measure(value);
    double room = own;
    for (const auto& w : widest) room = std::max(room, measure(w));
    const double pad = room - own;
    platform::TextAttributes padded = attrs;
    padded.kern += pad;
    // The last character (a whole UTF-8 sequence) of the text carrying the room.
    const auto lastAt = [](const std::string& text) {
        size_t at = text.size() - 1;
        while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
        return at;
    };
    platform::AttributedString out;
    const std::string& carrier = prefix.empty() ? value : prefix;
    if (carrier.empty() || !(pad > 0)) return platform::AttributedString(prefix + value, attrs);
    const size_t at = lastAt(carrier);
    if (at > 0) out.append(carrier.substr(0, at), attrs);
    out.append(carrier.substr(at), padded);
    if (!prefix.empty()) out.append(value, attrs);
    return out;
}

std::vector<std::string> widestForms(const std::string& text) {
    const std::string degree = "\u00B0";
    std::string high, low; // a temperature's two widest: three digits, or a sign and two
    bool changed = false;
    for (size_t i = 0; i < text.size();) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            high += text[i];
            low += text[i];
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        const size_t digits = end - i;
        const bool signedRun = i > 0 && text[i - 1] == '-';
        if (end < text.size() && text[end] == '%') {
            high += "100";
            low += "100";
        } else if (text.compare(end, degree.size(), degree) == 0) {
            // The sign, already copied, takes a digit's place in the first form.
            if (signedRun) high.pop_back();
            high += "188";
            if (!signedRun) low += '-';
            low += "88";
        } else {
            const std::string run(std::max<size_t>(digits, 2), '8');
            high += run;
            low += run;
        }
        changed = true;
        i = end;
    }
    if (!changed) return {};
    if (high == low) return {high};
    return {high, low};
}

platform::AttributedString steadyText(const std::string& text, const platform::TextAttributes& attrs) {
    // The room sits before the first number, on the character ahead of it:
    // spacing after a line's last character is not drawn.
    const auto digit = [&](size_t i) { return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); };
    size_t first = 0;
    while (first < text.size() && !digit(first) && !(text[first] == '-' && digit(first + 1))) ++first;
    if (first == 0 || first == text.size()) return steadyPart("", text, widestForms(text), attrs);
    const std::string value = text.substr(first);
    return steadyPart(text.substr(0, first), value, widestForms(value), attrs);
}

} // namespace orv::BarText
