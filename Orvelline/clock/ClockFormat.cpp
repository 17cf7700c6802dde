#include "Orvelline/clock/ClockFormat.hpp"

#include <cstdio>

#include "Orvelline/clock/CalendarGlyph.hpp"
#include "platform/defaults/Defaults.hpp"

namespace orv {
namespace {

using Kind = ClockToken::Kind;
using platform::intl::CalendarField;

struct FixedCode {
    Kind kind;
    const char* code;
};
constexpr FixedCode kFixedCodes[] = {
    {Kind::hour12, "h"},         {Kind::hour12Padded, "hh"},  {Kind::hour24, "H"},
    {Kind::hour24Padded, "HH"},  {Kind::minute, "mm"},        {Kind::second, "ss"},
    {Kind::ampmUpper, "a"},      {Kind::ampmLower, "a-lower"}, {Kind::monthAbbr, "MMM"},
    {Kind::monthFull, "MMMM"},   {Kind::monthNumber, "M"},    {Kind::dayOfMonth, "d"},
    {Kind::weekdayAbbr, "EEE"},  {Kind::weekdayFull, "EEEE"}, {Kind::year, "yyyy"},
    {Kind::weekNumber, "w"},     {Kind::calendarGlyph, "icon-calendar-day"},
};

std::string padded(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string nameAt(const std::vector<std::string>& names, int oneBased) {
    return oneBased >= 1 && size_t(oneBased) <= names.size() ? names[size_t(oneBased - 1)] : std::string();
}

} // namespace

std::string ClockToken::encoded() const {
    if (kind_ == Kind::literal) return "'" + text_ + "'";
    for (const auto& f : kFixedCodes)
        if (f.kind == kind_) return f.code;
    return {};
}

std::optional<ClockToken> ClockToken::decode(const std::string& code) {
    if (code.size() >= 2 && code.front() == '\'' && code.back() == '\'')
        return ClockToken::literal(code.substr(1, code.size() - 2));
    for (const auto& f : kFixedCodes)
        if (code == f.code) return ClockToken(f.kind);
    return std::nullopt;
}

std::optional<std::string> ClockToken::text(double t, const platform::intl::Calendar& cal) const {
    auto part = [&](CalendarField f, int missing) { return cal.component(f, t).value_or(missing); };
    switch (kind_) {
    case Kind::calendarGlyph: return std::nullopt;
    case Kind::literal: return text_;
    case Kind::hour12:
    case Kind::hour12Padded: {
        const int h = part(CalendarField::hour, 0) % 12 == 0 ? 12 : part(CalendarField::hour, 0) % 12;
        return kind_ == Kind::hour12 ? std::to_string(h) : padded(h);
    }
    case Kind::hour24: return std::to_string(part(CalendarField::hour, 0));
    case Kind::hour24Padded: return padded(part(CalendarField::hour, 0));
    case Kind::minute: return padded(part(CalendarField::minute, 0));
    case Kind::second: return padded(part(CalendarField::second, 0));
    case Kind::ampmUpper: return std::string(part(CalendarField::hour, 0) < 12 ? "AM" : "PM");
    case Kind::ampmLower: return std::string(part(CalendarField::hour, 0) < 12 ? "am" : "pm");
    case Kind::monthAbbr: return nameAt(cal.monthSymbols(true), part(CalendarField::month, 1));
    case Kind::monthFull: return nameAt(cal.monthSymbols(false), part(CalendarField::month, 1));
    case Kind::monthNumber: return std::to_string(part(CalendarField::month, 1));
    case Kind::dayOfMonth: return std::to_string(part(CalendarField::day, 1));
    case Kind::weekdayAbbr: return nameAt(cal.weekdaySymbols(true), part(CalendarField::weekday, 1));
    case Kind::weekdayFull: return nameAt(cal.weekdaySymbols(false), part(CalendarField::weekday, 1));
    case Kind::year: return std::to_string(part(CalendarField::year, 2026));
    case Kind::weekNumber: return std::to_string(part(CalendarField::weekOfYear, 1));
    }
    return std::nullopt;
}

ClockFormat ClockFormat::kelvaroDefault() {
    return ClockFormat{{Kind::hour12, ClockToken::literal(":"), Kind::minute, Kind::ampmUpper,
                        ClockToken::literal(" || "), Kind::monthAbbr, ClockToken::literal(" "), Kind::calendarGlyph}};
}

bool ClockFormat::showsSeconds() const {
    for (const auto& t : tokens)
        if (t.needsSeconds()) return true;
    return false;
}

ClockFormat ClockFormat::load() {
    const auto codes = platform::Defaults::standard().getStringArray(defaultsKey);
    if (!codes) return kelvaroDefault();
    ClockFormat f;
    for (const auto& code : *codes)
        if (auto token = ClockToken::decode(code)) f.tokens.push_back(*token);
    return f.tokens.empty() ? kelvaroDefault() : f;
}

void ClockFormat::save() const {
    platform::ValueArray codes;
    for (const auto& t : tokens) codes.push_back(platform::Value(t.encoded()));
    (void)platform::Defaults::standard().set(defaultsKey, platform::Value(std::move(codes)));
}

std::string ClockFormat::plainText(double t, const platform::intl::Calendar& cal) const {
    std::string out;
    for (const auto& token : tokens) {
        if (token.isGlyph()) out += std::to_string(cal.component(CalendarField::day, t).value_or(1));
        else if (auto text = token.text(t, cal)) out += *text;
    }
    return out;
}

platform::AttributedString ClockFormat::attributedText(double t, const platform::intl::Calendar& cal) const {
    const BarMetrics m = barMetrics();
    const platform::TextAttributes attributes = BarText::attributes();
    platform::AttributedString out;
    for (const auto& token : tokens) {
        if (token.isGlyph()) {
            const platform::Image image = CalendarGlyph::image(t, cal, CalendarGlyph::accent(), m.fontSize);
            const platform::Size size = image.size();
            platform::TextAttachment attachment{image, {0, badgeY(attributes.font, size.height), size.width, size.height}};
            out.append(platform::AttributedString::withAttachment(attachment));
        } else if (auto text = token.text(t, cal)) {
            out.append(*text, attributes);
        }
    }
    return out;
}

} // namespace orv
