#pragma once
// The battery item's picture in each layout, 22 points tall (the bar's
// height): the drawn glyph with the number in a narrow column, the glyph
// beside the reading, a tag over the reading, the reading alone, the number
// inside the glyph; and the measure of a text's real ink that places marks
// beside numbers. Untinted pictures are templates in black ink. Main thread
// only.
#include <optional>
#include <string>
#include <utility>

#include "Orvelline/battery/BatteryLook.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Image.hpp"

namespace orv::BatteryLook {

// The number of the column layouts: the system font at 9 points, semibold.
platform::Font columnFont();

// The lowest and highest inked rows of a text, in points above the baseline
// (negative below), scanned at 8 pixels a point and kept per font and text
// for the life of the process. An empty or unmeasurable text gives
// (0, cap height).
struct InkBounds {
    double bottom = 0;
    double top = 0;
    bool operator==(const InkBounds&) const = default;
};
InkBounds textInkBounds(const std::string& text, const platform::Font& font);
double textInkCentre(const std::string& text, const platform::Font& font);
// How many texts have been scanned so far (each scan is one cache miss).
int textInkScans();

// The first and last pixel rows (from the top) holding a pixel whose alpha
// is above `threshold` (0...1); none when no row does.
std::optional<std::pair<int, int>> inkedRows(const platform::PixelData& px, double threshold);

// `held` is the caller's decision from the held style (drawsPlug); the mark
// glyph is used by the two column layouts only; `tagOverNumber` never shows
// the glyph.
platform::Image itemImage(Layout layout, int percent, bool charging, bool held, const std::string& text,
                          const std::string& tag, bool showGlyph = true,
                          const std::optional<platform::Color>& tint = std::nullopt,
                          const std::optional<platform::Image>& markGlyph = std::nullopt);
platform::Image columnImage(int percent, bool charging, bool held, const std::string& text, bool numberOnTop,
                            const std::optional<platform::Color>& tint = std::nullopt,
                            const std::optional<platform::Image>& markGlyph = std::nullopt);
// The label over the value, each centred in its column, with the glyph (if
// any) beside them, recoloured by the tint.
platform::Image stackedImage(const std::string& label, const std::string& value,
                             const std::optional<platform::Image>& glyph,
                             const std::optional<platform::Color>& tint = std::nullopt);

} // namespace orv::BatteryLook
