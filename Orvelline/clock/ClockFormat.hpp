#pragma once
// The clock's format: an ordered list of tokens (parts of a date, literal
// text, the drawn calendar-day glyph), stored under "clockFormat" as their
// codes, and its two renderings: the plain text (the clock's redraw key)
// and the attributed bar text with the glyph as an image attachment.
//
// Names of months and weekdays come from the locale of the calendar the
// caller passes (the clock item passes the person's current calendar).
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/items/BarText.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/intl/Calendar.hpp"

namespace orv {

class ClockToken {
public:
    enum class Kind {
        hour12, hour12Padded, hour24, hour24Padded, minute, second, ampmUpper, ampmLower, monthAbbr, monthFull,
        monthNumber, dayOfMonth, weekdayAbbr, weekdayFull, year, weekNumber, calendarGlyph, literal,
    };

    ClockToken(Kind kind) : kind_(kind) {} // a fixed token
    static ClockToken literal(std::string text) { return ClockToken(Kind::literal, std::move(text)); }

    Kind kind() const { return kind_; }
    const std::string& literalText() const { return text_; } // empty unless a literal

    // The stored code; a literal is its text between single quotes, nothing escaped.
    std::string encoded() const;
    static std::optional<ClockToken> decode(const std::string& code);
    // The token's text for the instant in the calendar; none for the glyph.
    std::optional<std::string> text(double t, const platform::intl::Calendar& cal) const;
    bool needsSeconds() const { return kind_ == Kind::second; }
    bool isGlyph() const { return kind_ == Kind::calendarGlyph; }

    friend bool operator==(const ClockToken& a, const ClockToken& b) {
        return a.kind_ == b.kind_ && (a.kind_ != Kind::literal || a.text_ == b.text_);
    }

private:
    ClockToken(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

struct ClockFormat {
    static constexpr const char* defaultsKey = "clockFormat";

    std::vector<ClockToken> tokens;

    // h ':' mm a ' || ' MMM ' ' icon-calendar-day
    static ClockFormat kelvaroDefault();
    bool showsSeconds() const;

    // The stored format, or the default when none is usable.
    static ClockFormat load();
    void save() const;

    std::string plainText(double t, const platform::intl::Calendar& cal) const;
    platform::AttributedString attributedText(double t, const platform::intl::Calendar& cal) const;

    static BarMetrics barMetrics() { return BarText::metrics(); }
    // Centres a glyph on the capitals of the bar text, half a point lower.
    static double badgeY(const platform::Font& font, double glyphHeight) {
        return (font.capHeight() - glyphHeight) * 0.5 - 0.5;
    }
};

} // namespace orv
