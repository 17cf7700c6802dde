#pragma once
// The shared visual vocabulary of the app's hand-built views: accent and
// caption colours, fonts, spacing steps, cards and standard labels, and the
// contrast measurement the self tests use to keep colours legible.
#include <memory>
#include <string>
#include <string_view>

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Geometry.hpp"

namespace platform::ui {
class Box;
class TextField;
} // namespace platform::ui

namespace orv::Theme {

// The product's accent: dark (0.847, 0.737, 0.549), light (0.506, 0.385, 0.206).
const platform::Color& gold();
// Caption grey: dark 0.824, light 0.314.
const platform::Color& caption();

namespace Space {
constexpr double xs = 4, s = 8, m = 12, l = 16, xl = 24, xxl = 32;
} // namespace Space

constexpr double cardRadius = 14;
constexpr double cardPad = 18;

// The system font in the serif design, or the plain system font when the
// system has no serif face.
platform::Font serif(double size, platform::FontWeight weight = platform::FontWeight::Medium);
platform::Font ui(double size, platform::FontWeight weight = platform::FontWeight::Regular);

// A card: custom box, radius 14, control-background fill, separator border
// 1 pt, with a soft shadow (black 8 %, blur 8, 2 pt down).
std::shared_ptr<platform::ui::Box> card(const platform::Rect& frame);
// Upper-cased text, 11 pt semibold, letter-spaced 1.6 pt, in gold.
std::shared_ptr<platform::ui::TextField> sectionLabel(const std::string& text);
// Wrapping secondary text at 12.5 pt.
std::shared_ptr<platform::ui::TextField> blurb(const std::string& text);
// The same label with a zero frame, for a caller that sets the frame or only
// measures: fitting it first would lay the whole paragraph out for nothing.
std::shared_ptr<platform::ui::TextField> blurbToPlace(const std::string& text);
// One line, 30 pt medium serif, label colour.
std::shared_ptr<platform::ui::TextField> title(const std::string& text);

// WCAG 2 contrast (1...21) of `fg` composited over `bg` as both resolve in
// the named appearance; 0 when the appearance is unknown or a colour has no
// sRGB form.
double contrast(const platform::Color& fg, const platform::Color& bg, std::string_view appearanceName);

} // namespace orv::Theme
