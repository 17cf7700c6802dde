#pragma once
// The divider looks: a fixed catalogue of marks after music notation, each
// in a main and a lighter always-hidden variant, a palette of divider
// colours, the person's two stored choices and the image maker the curtain's
// status items use. Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"

namespace platform {
class Context;
}

namespace orv {

struct SeparatorStyle {
    // A divider colour; no colour means automatic (template images the
    // menu bar re-tints).
    struct Swatch {
        std::string id;
        std::string name;
        std::optional<platform::Color> color;
        friend bool operator==(const Swatch& a, const Swatch& b);
    };

    std::string id;
    std::string name;
    std::string detail;
    double width = 0; // points
    static constexpr double height = 18;

    static constexpr const char* styleKey = "separatorStyle";
    static constexpr const char* colorKey = "separatorColor";

    friend bool operator==(const SeparatorStyle&, const SeparatorStyle&) = default;

    // The catalogue in picker order, and the Bar line that stands in for
    // anything unknown.
    static const std::vector<SeparatorStyle>& all();
    static const SeparatorStyle& fallback();
    static std::optional<SeparatorStyle> style(const std::string& id);
    // The stored choice, read anew each time; unknown or absent gives the fallback.
    static SeparatorStyle current();
    static void choose(const SeparatorStyle& style);

    static const std::vector<Swatch>& swatches();
    // The stored colour; unknown or absent gives Automatic.
    static Swatch currentSwatch();
    static void chooseColor(const Swatch& swatch);

    // A (width x 18) image drawn on demand; a template exactly when the swatch
    // (the stored one when none is given, resolved now) is Automatic.
    platform::Image image(bool alwaysHidden, const std::string& description,
                          const std::optional<Swatch>& swatch = std::nullopt) const;

    // Draws the style's mark into `rect` of an unflipped (y up) context.
    static void draw(platform::Context& ctx, const SeparatorStyle& style, const platform::Rect& rect,
                     bool alwaysHidden, const platform::Color& ink = platform::Color::tertiaryLabel());
    // A system symbol at 11 pt in `ink`, centred in `rect`; the bar line when
    // the system has no such symbol.
    static void symbol(platform::Context& ctx, const std::string& name, const platform::Rect& rect,
                       bool alwaysHidden, const platform::Color& ink);
    // One vertical bar from 2 points above the bottom to 2 below the top, in
    // the current fill colour; dashed is 3 points of ink and 2 of gap.
    static void rule(platform::Context& ctx, double x, double width, const platform::Rect& rect, bool dashed);
};

// A new image of the mask's size: `ink` wherever `mask` has coverage (the
// ink filled, the mask drawn over it destination-in). Not a template; keeps
// the mask's accessibility description.
platform::Image inkedCopy(const platform::Image& mask, const platform::Color& ink);

} // namespace orv
