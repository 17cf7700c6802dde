#pragma once
// The one font and baseline every own item draws its text in the menu bar
// with. Two bench keys override the metrics; nothing is cached, so a change
// applies at the next drawing.
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Text.hpp"

#include <string>
#include <vector>

namespace orv {

struct BarMetrics {
    double fontSize = 0; // points
    double textLift = 0; // baseline offset, points
};

namespace BarText {

inline constexpr const char* benchFontSizeKey = "clockBenchFontSize";
inline constexpr const char* benchBaselineOffsetKey = "clockBenchBaselineOffset";
inline constexpr double defaultLift = -1;

inline constexpr double minBenchFontSize = 8, maxBenchFontSize = 40; // points
inline constexpr double maxBenchLift = 10;                             // points either way

// A bench key holding a finite number within its range gives that number;
// absent or anything else, the menu-bar font's size and a lift of -1.
BarMetrics metrics();
platform::Font font(); // monospaced digits, regular, at the metrics' size
double lift();
platform::TextAttributes attributes(const platform::Color& color = platform::Color::label());

// A reading laid out at a steady width: `prefix`, then `value` right-aligned
// in the room of the widest of `widest` (and of the value itself), the room
// made as extra space after the prefix's last character, so the part is as
// wide whichever value it shows and the items beside it never move. With no
// prefix the room trails the value.
platform::AttributedString steadyPart(const std::string& prefix, const std::string& value,
                                      const std::vector<std::string>& widest, const platform::TextAttributes& attrs);

// The widest forms a reading's text takes as its numbers change, the digits
// being tabular: a percentage at "100%", a temperature at "188°" or "-88°",
// any other number at two digits or more ("9:05" as "88:05", "5 mph" as
// "88 mph"). Words in the text stay as they are.
std::vector<std::string> widestForms(const std::string& text);
// `text` laid out in the room of its widest forms, its numbers right-aligned
// in it: the room sits on the character ahead of the first number, and a
// text that opens with a number is left as it is. `startsLine`: nothing is
// drawn ahead of the text on its line.
platform::AttributedString steadyText(const std::string& text, const platform::TextAttributes& attrs,
                                      bool startsLine);

} // namespace BarText
} // namespace orv
