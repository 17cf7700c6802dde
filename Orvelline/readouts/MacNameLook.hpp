#pragma once
// The Mac's name as the battery item draws it for remote-desktop viewers:
// the stored choices (when it shows, one line or two, tinted or plain, the
// colour, a custom text), the split into an owner line and a model line,
// the automatic colour picked from the name, the solver that keeps every
// colour readable on light and dark bars, and the drawing itself. Every
// reader asks the defaults afresh; main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Orvelline/clock/CalendarGlyph.hpp" // luminance and contrast
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"

namespace platform {
class TextLayout;
}

namespace orv::MacNameLook {

using Check = std::function<void(bool ok, const std::string& description)>;

enum class Style { stacked, line };
enum class When { ombrel, always, off };
inline constexpr Style allStyles[] = {Style::stacked, Style::line};
inline constexpr When allWhens[] = {When::ombrel, When::always, When::off};
std::string rawValue(Style style);
std::string rawValue(When when);
std::string title(Style style);
std::string title(When when);
// Exactly the raw values, case-sensitive.
std::optional<Style> styleFromRaw(const std::string& raw);
std::optional<When> whenFromRaw(const std::string& raw);

inline constexpr const char* styleKey = "batteryMacNameStyle";
inline constexpr const char* colorKey = "batteryMacNameColor";
inline constexpr const char* hexKey = "batteryMacNameHex";
inline constexpr const char* whenKey = "batteryMacNameWhen";
inline constexpr const char* textKey = "batteryMacNameText";

Style style();
bool colored();
When when();

// Teal, indigo, green, purple, blue, pink.
const std::vector<platform::Color>& palette();
platform::Color lightGround(); // the darkest light bar the solver must clear
platform::Color darkGround();  // the lightest dark bar
platform::Color quietLight();  // the owner line on light bars
platform::Color quietDark();
platform::Color quiet(); // follows the appearance
inline constexpr double inkGap = 1.5;
inline constexpr double target = 4.5;

bool shown(When when, int ombrelViewers);

// The stored custom text (trimmed of spaces and tabs), else the computer name.
std::string displayName(const std::string& computer);
// Stores the text trimmed; an empty one removes the custom text.
void setText(const std::string& text);

// "#0E9F9B".
std::string hexString(const platform::Color& color);
// Absent removes the chosen colour.
void setHex(const std::optional<platform::Color>& color);
// Six hexadecimal digits after trimming and one "#"; anything else is none.
std::optional<platform::Color> parseHex(const std::optional<std::string>& text);
bool sameColor(const platform::Color& a, const platform::Color& b);

struct Split {
    std::optional<std::string> top; // absent: one line, all in bottom
    std::string bottom;
    friend bool operator==(const Split&, const Split&) = default;
};
Split split(const std::string& name);
// 64-bit FNV-1a of the UTF-8 bytes: the same on every run and every Mac.
uint64_t stableHash(std::string_view text);

platform::Color automatic(const std::string& name); // the palette entry, before solving
platform::Color base(const std::string& name);      // the chosen colour, else the automatic one
platform::Color autoTint(const std::string& name);
platform::Color tint(const std::string& name);
// The colour mixed toward white (dark) or black (light) in 2.5% steps until
// it clears 4.5:1 on the ground.
platform::Color solved(const platform::Color& color, bool dark);
platform::Color solvedPair(const platform::Color& color);

struct Fonts {
    platform::Font top, bottom, single;
};
Fonts fonts(double bar);

// One line of the name, measured; `ink` is its glyph bounds from the
// baseline origin, y up.
struct Run {
    std::shared_ptr<platform::TextLayout> line;
    platform::Rect ink;
    double width = 0;
    platform::Color color;
};
Run run(const std::string& text, const platform::Font& font, const platform::Color& color);

// The name drawn for the menu bar; the stored style and colour flag unless given.
platform::Image image(const std::string& name, std::optional<Style> style = std::nullopt,
                      std::optional<bool> colored = std::nullopt, double leading = 0, bool overrides = true);
// The item's image with the name image `gap` to its right; the name alone
// when there is no item image.
platform::Image beside(const std::optional<platform::Image>& item, const platform::Image& name, double gap = 5);

void selfTest(const Check& check);

} // namespace orv::MacNameLook
