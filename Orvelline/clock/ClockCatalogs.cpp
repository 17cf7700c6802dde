#include "Orvelline/clock/ClockCatalogs.hpp"

#include <algorithm>

namespace orv {

using Kind = ClockToken::Kind;

namespace {

std::vector<std::string> codesOf(const ClockFormat& format) {
    std::vector<std::string> out;
    for (const auto& t : format.tokens) out.push_back(t.encoded());
    return out;
}

ClockToken lit(const char* text) { return ClockToken::literal(text); }

} // namespace

namespace ClockPresets {

const std::vector<ClockPreset>& all() {
    static const auto* list = new std::vector<ClockPreset>{
        {"Your format: 3:34PM || Jul 26", ClockFormat::kelvaroDefault()},
        {"Time only: 3:34PM", {{Kind::hour12, lit(":"), Kind::minute, Kind::ampmUpper}}},
        {"Time with seconds: 3:34:07PM",
         {{Kind::hour12, lit(":"), Kind::minute, lit(":"), Kind::second, Kind::ampmUpper}}},
        {"24-hour: 15:34", {{Kind::hour24Padded, lit(":"), Kind::minute}}},
        {"Day and time: Sun 3:34PM",
         {{Kind::weekdayAbbr, lit(" "), Kind::hour12, lit(":"), Kind::minute, Kind::ampmUpper}}},
        {"Full: Sun Jul 26  3:34PM",
         {{Kind::weekdayAbbr, lit(" "), Kind::monthAbbr, lit(" "), Kind::dayOfMonth, lit("  "), Kind::hour12,
           lit(":"), Kind::minute, Kind::ampmUpper}}},
    };
    return *list;
}

int indexOf(const ClockFormat& format) {
    const auto codes = codesOf(format);
    const auto& presets = all();
    for (size_t i = 0; i < presets.size(); ++i)
        if (codesOf(presets[i].format) == codes) return int(i);
    return -1;
}

} // namespace ClockPresets

namespace ClockTokenCatalog {

const std::vector<ClockTokenEntry>& all() {
    static const auto* list = new std::vector<ClockTokenEntry>{
        {"Hour (3)", Kind::hour12},
        {"Hour (03)", Kind::hour12Padded},
        {"Hour 24 (15)", Kind::hour24Padded},
        {"Minutes (34)", Kind::minute},
        {"Seconds (07)", Kind::second},
        {"AM / PM", Kind::ampmUpper},
        {"am / pm", Kind::ampmLower},
        {"Month (Jul)", Kind::monthAbbr},
        {"Month (July)", Kind::monthFull},
        {"Day (27)", Kind::dayOfMonth},
        {"Weekday (Mon)", Kind::weekdayAbbr},
        {"Weekday (Monday)", Kind::weekdayFull},
        {"Year (2026)", Kind::year},
        {"Week number", Kind::weekNumber},
        {"Calendar glyph", Kind::calendarGlyph},
        {"Space", lit(" ")},
        {"Separator ( || )", lit(" || ")},
        {"Colon (:)", lit(":")},
    };
    return *list;
}

std::string label(const ClockToken& token) {
    if (token.kind() == Kind::literal) {
        const std::string& text = token.literalText();
        if (text.empty()) return "(empty)";
        const bool blank = std::all_of(text.begin(), text.end(), [](unsigned char c) {
            return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        });
        return blank ? "space" : "\"" + text + "\"";
    }
    for (const auto& entry : all())
        if (entry.token == token) return entry.label;
    return token.encoded();
}

} // namespace ClockTokenCatalog

} // namespace orv
