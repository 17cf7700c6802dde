#pragma once
// System symbols: each name the app uses maps to a small vector drawing of
// our own. An unknown name gives no image (never a placeholder).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Image.hpp"

namespace platform::symbols {

constexpr double defaultPointSize = 13;

struct Configuration {
    double pointSize = defaultPointSize;
    FontWeight weight = FontWeight::Regular;
    // One colour for the whole symbol: the image is not a template then.
    std::optional<Color> paletteColor;
    // Secondary parts drawn at reduced opacity (with paletteColor or as template).
    bool hierarchical = false;
    // wifi, personalhotspot: arcs up to the value are solid, the rest faint.
    std::optional<double> variableValue;
};

// Image height of every symbol at `pointSize`: 1.2 x size, rounded to 0.5 pt.
double boxHeight(double pointSize);

// Absent for an unknown name, a name marked missing, or a point size that is
// not positive and finite. The image is a template unless a palette colour
// is set, and carries `description` as its accessibility description.
std::optional<Image> symbol(std::string_view name, const Configuration& config = {},
                            const std::string& description = {});
inline std::optional<Image> symbol(std::string_view name, double pointSize,
                                   FontWeight weight = FontWeight::Regular) {
    Configuration c;
    c.pointSize = pointSize;
    c.weight = weight;
    return symbol(name, c);
}

bool exists(std::string_view name);
// Every name the table knows, sorted.
std::vector<std::string> allNames();

// Tests: treat `name` as missing (every fallback can be exercised).
void markMissing(const std::string& name);
void clearMissing();

// The system's private Bluetooth menu-bar glyphs ("bluetooth",
// "bluetooth.slash"): our drawing, 22 pt tall, or absent when switched off.
std::optional<Image> privateGlyph(std::string_view name);
void setPrivateGlyphsPresent(bool present);

} // namespace platform::symbols
