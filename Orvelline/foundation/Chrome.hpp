#pragma once
// The design tokens of the app's own floating surfaces (board panel, tiles,
// previews, gold selection rows, panel footers): colours defined once for
// dark and once for light appearance, a card box, a hairline, and the
// metrics of the caret by which an anchored panel points at its item.
#include <memory>

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Geometry.hpp"

namespace platform::ui {
class Box;
}

namespace orv::Chrome {

struct RGB {
    double r, g, b;
    platform::Color srgb() const { return platform::Color::srgb(r, g, b); }
};

// The one dark gold of the bar's logo, the theme's accent and the chrome's
// golds; each keeps its own light gold.
inline constexpr RGB goldDark{0.847, 0.737, 0.549};

// A colour as two opaque sRGB triples; `color()` resolves by appearance.
struct Token {
    RGB dark;
    RGB light;
    platform::Color color() const;
};

inline constexpr Token surfaceT{{0.106, 0.102, 0.078}, {1.0, 1.0, 1.0}};
inline constexpr Token bgT{{0.082, 0.078, 0.059}, {0.953, 0.933, 0.894}};
inline constexpr Token cardT{{0.137, 0.129, 0.102}, {0.984, 0.969, 0.933}};
inline constexpr Token card2T{{0.157, 0.149, 0.114}, {0.953, 0.933, 0.894}};
inline constexpr Token inkT{{0.941, 0.922, 0.882}, {0.165, 0.176, 0.188}};
inline constexpr Token mutedT{{0.604, 0.588, 0.565}, {0.431, 0.404, 0.329}};
inline constexpr Token goldT{goldDark, {0.506, 0.385, 0.206}};
inline constexpr Token goldBrightT{{0.902, 0.808, 0.608}, {0.506, 0.385, 0.206}};
inline constexpr Token goldFooterT{goldDark, {0.498, 0.379, 0.202}};
inline constexpr Token slabT{{0.055, 0.063, 0.075}, {0.937, 0.937, 0.945}};

// Fresh dynamic colours of the tokens, one per call.
platform::Color surface();
platform::Color bg();
platform::Color card();
platform::Color card2();
platform::Color ink();
platform::Color muted();
platform::Color gold();
platform::Color goldBright();
platform::Color goldFooter();
platform::Color slab();
// Hairlines, card borders, separators, the caret's outline: white at 9 % in
// dark appearance, (0.906, 0.871, 0.788) opaque in light.
platform::Color line();

inline constexpr double caretHeight = 13;
inline constexpr double caretHalfWidth = 13;
inline constexpr double cornerRadius = 16;

// A custom box: no title, fill `card`, border `line` 1 pt.
std::shared_ptr<platform::ui::Box> cardBox(const platform::Rect& frame, double radius = 10);
// A hairline at (x, 0), `width` - 2x wide and 1 pt high, filled with `line`.
std::shared_ptr<platform::ui::Box> separator(double width, double x = 0);

// The caret x actually drawn for a request `x` in a body `width` wide: kept
// 31 pt clear of both edges, or centred in a body 62 pt wide or less.
double clampCaret(double x, double width);

} // namespace orv::Chrome
