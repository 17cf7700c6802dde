#pragma once
// The kit's seven stroked glyphs, designed on a 24 by 24 grid (y down) that
// is the largest square centred in the rectangle they are drawn in.
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/ui/View.hpp"

namespace orv {

enum class QVGlyph { check, chevronDown, chevronLeft, chevronRight, calendar, clock, search };

namespace QVGlyphs {
// The outline in `rect` (y growing downward); stroked, never filled.
platform::Path path(QVGlyph glyph, const platform::Rect& rect);
// Stroke width for a square of `side` at `weight` grid units.
inline double strokeWidth(double side, double weight) { return side * weight / 24; }
// Strokes the glyph in `rect` of a y-down context: round caps and joins.
void stroke(platform::Context& ctx, QVGlyph glyph, const platform::Rect& rect, double weight,
            const platform::Color& color);
} // namespace QVGlyphs

// A square view of side `size` that strokes one glyph; hidden from
// accessibility.
class QVGlyphView : public platform::ui::View {
public:
    QVGlyphView(QVGlyph glyph, platform::Color color, double size = 16, double weight = 2);
    QVGlyph glyph;
    double size;
    double weight;
    platform::Color color;
    // Half a turn about the centre (an open field's chevron).
    bool turned = false;
    platform::Size intrinsicContentSize() const override { return {size, size}; }
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
};

} // namespace orv
