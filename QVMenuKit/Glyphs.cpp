#include "QVMenuKit/Glyphs.hpp"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.hpp"

namespace orv {

using platform::Path;
using platform::Point;
using platform::Rect;

namespace QVGlyphs {

Path path(QVGlyph glyph, const Rect& rect) {
    const double u = std::min(rect.width(), rect.height()) / 24;
    const double ox = rect.midX() - 12 * u, oy = rect.midY() - 12 * u;
    auto P = [&](double x, double y) { return Point{ox + x * u, oy + y * u}; };
    auto R = [&](double x, double y, double w, double h) { return Rect(ox + x * u, oy + y * u, w * u, h * u); };
    Path p;
    switch (glyph) {
    case QVGlyph::check: p.moveTo(P(5, 12.5)).lineTo(P(10, 17)).lineTo(P(19, 7)); break;
    case QVGlyph::chevronDown: p.moveTo(P(6, 9)).lineTo(P(12, 15)).lineTo(P(18, 9)); break;
    case QVGlyph::chevronLeft: p.moveTo(P(15, 6)).lineTo(P(9, 12)).lineTo(P(15, 18)); break;
    case QVGlyph::chevronRight: p.moveTo(P(9, 6)).lineTo(P(15, 12)).lineTo(P(9, 18)); break;
    case QVGlyph::calendar:
        p.addRoundedRect(R(3.5, 5, 17, 15.5), 2.5 * u, 2.5 * u);
        p.moveTo(P(3.5, 10)).lineTo(P(20.5, 10));
        p.moveTo(P(8, 3)).lineTo(P(8, 7));
        p.moveTo(P(16, 3)).lineTo(P(16, 7));
        break;
    case QVGlyph::clock:
        p.addEllipse(R(3.5, 3.5, 17, 17));
        p.moveTo(P(12, 7.5)).lineTo(P(12, 12)).lineTo(P(15, 14));
        break;
    case QVGlyph::search:
        p.addEllipse(R(4, 4, 13, 13));
        p.moveTo(P(15, 15)).lineTo(P(20, 20));
        break;
    }
    return p;
}

void stroke(platform::Context& ctx, QVGlyph glyph, const Rect& rect, double weight, const platform::Color& color) {
    platform::Context::Saved s(ctx);
    ctx.setStrokeColor(color);
    ctx.setLineWidth(strokeWidth(std::min(rect.width(), rect.height()), weight));
    ctx.setLineCap(platform::LineCap::Round);
    ctx.setLineJoin(platform::LineJoin::Round);
    ctx.setMiterLimit(10);
    ctx.setLineDash({});
    ctx.stroke(path(glyph, rect));
}

} // namespace QVGlyphs

QVGlyphView::QVGlyphView(QVGlyph glyph, platform::Color color, double size, double weight)
    : View(Rect(0, 0, size, size)), glyph(glyph), size(size), weight(weight), color(std::move(color)) {
    setFlipped(true);
    setAccessibilityHidden(true);
    setIgnoresHits(true);
}

void QVGlyphView::draw(platform::Context& ctx, const Rect&) {
    const Rect b = bounds();
    if (turned) {
        ctx.translate(b.midX(), b.midY());
        ctx.rotate(M_PI);
        ctx.translate(-b.midX(), -b.midY());
    }
    QVGlyphs::stroke(ctx, glyph, b, weight, color);
}

} // namespace orv
