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

namespace {
// `steadyPart`; with `startsLine`, the room is scaled until the text grew by
// it: a line's first character takes half its spacing only.
platform::AttributedString steady(const std::string& prefix, const std::string& value,
                                  const std::vector<std::string>& widest, const platform::TextAttributes& attrs,
                                  bool startsLine) {
    const auto measure = [&](const platform::AttributedString& text) { return platform::text::size(text).width; };
    const auto plain = [&](const std::string& text) { return measure(platform::AttributedString(text, attrs)); };
    const double own = plain(value);
    double room = own;
    for (const auto& w : widest) room = std::max(room, plain(w));
    const double pad = room - own;
    const std::string& carrier = prefix.empty() ? value : prefix;
    if (carrier.empty() || !(pad > 0)) return platform::AttributedString(prefix + value, attrs);
    // The last character (a whole UTF-8 sequence) of the text carrying the room.
    size_t at = carrier.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(carrier[at]) & 0xC0) == 0x80) --at;
    const auto laidOut = [&](double extra) {
        platform::TextAttributes padded = attrs;
        padded.kern += extra;
        platform::AttributedString out;
        if (at > 0) out.append(carrier.substr(0, at), attrs);
        out.append(carrier.substr(at), padded);
        if (!prefix.empty()) out.append(value, attrs);
        return out;
    };
    platform::AttributedString out = laidOut(pad);
    if (!startsLine) return out;
    const double grew = measure(out) - plain(prefix + value);
    if (grew > 0 && std::abs(grew - pad) > 0.01) out = laidOut(pad * pad / grew);
    return out;
}
} // namespace

platform::AttributedString steadyPart(const std::string& prefix, const std::string& value,
                                      const std::vector<std::string>& widest, const platform::TextAttributes& attrs) {
    return steady(prefix, value, widest, attrs, false);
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

platform::AttributedString steadyText(const std::string& text, const platform::TextAttributes& attrs, bool startsLine) {
    // The room sits before the first number, on the character ahead of it;
    // a text that opens with its number is left as it is (room after it
    // would part the number from what follows).
    const auto digit = [&](size_t i) { return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); };
    size_t first = 0;
    while (first < text.size() && !digit(first) && !(text[first] == '-' && digit(first + 1))) ++first;
    if (first == 0 || first == text.size()) return platform::AttributedString(text, attrs);
    const std::string value = text.substr(first);
    return steady(text.substr(0, first), value, widestForms(value), attrs, startsLine);
}

} // namespace orv::BarText
