#pragma once
// The drawn calendar-day glyph: a rounded page with the day of the month
// cut out of it (the bar shows through the digits) under a band in the
// accent colour carrying the short weekday name in white. The band is
// darkened until that white text stays readable. Also the hex colour parser
// the accent setting is read with, and the two colour measures.
#include <optional>
#include <string>

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/intl/Calendar.hpp"

namespace orv {

// "#00aaff", "00AAFF" (white space around it ignored, one "#" allowed):
// exactly six characters read as an unsigned hexadecimal number (which
// takes one leading "+"), as an opaque sRGB colour.
std::optional<platform::Color> colorFromHex(const std::string& text);

namespace MacNameLook {
// WCAG 2.0 relative luminance and contrast ratio (the 0.03928 threshold).
double luminance(const platform::Color& color);
double contrast(const platform::Color& a, const platform::Color& b);
} // namespace MacNameLook

namespace CalendarGlyph {

inline constexpr const char* accentKey = "clockAccentHex";
inline constexpr double cornerRatio = 0.18;
inline constexpr double bandRatio = 0.42;

// The square's side for a bar font size: size + 3, rounded half away from zero.
double side(double pointSize);
double bandHeight(double side);
// The image of side side(pointSize), drawn on demand, never a template.
platform::Image image(double t, const platform::intl::Calendar& cal, const platform::Color& accent, double pointSize);
// The same page drawn with a page colour of the caller's and, with
// `fitText` false, its texts at their own sizes, never shrunk (the clock
// render's variant).
platform::Image image(double t, const platform::intl::Calendar& cal, const platform::Color& accent, double pointSize,
                      const std::optional<platform::Color>& pageColor, bool fitText);
// "clockAccentHex" when it parses, else the system accent.
platform::Color accent();
// The label colour made opaque (black when it cannot be read).
platform::Color opaquePageColor();
// The colour darkened in 5% steps (to a factor of 0.3 at most) until white
// text on it reaches the target contrast; returned as it is when it cannot
// be read as sRGB.
platform::Color bandColor(const platform::Color& color, double target = 4.5);

} // namespace CalendarGlyph
} // namespace orv
