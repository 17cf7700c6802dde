#include "Orvelline/foundation/OrvellineMark.hpp"

#include "platform/graphics/Context.hpp"

namespace orv {

using platform::Path;
using platform::Point;

std::optional<platform::Image> orvellineMark(double side) {
    auto img = platform::Image::withHandler({side, side}, true, [](platform::Context& ctx, const platform::Rect& r) {
        drawOrvellineMark(ctx, r, platform::Color::black(), false, false);
        return true;
    });
    if (img) img->setTemplate(true);
    return img;
}

void drawOrvellineMark(platform::Context& ctx, const platform::Rect& rect, const platform::Color& color,
                       bool closed, bool parted) {
    platform::Context::Saved saved(ctx);
    ctx.translate(rect.minX(), rect.minY());
    const double u = rect.width() / 100;
    const double d = closed ? 61 : parted ? 50 : 34.4;
    auto P = [u](double x, double y) { return Point{x * u, y * u}; };
    ctx.setColor(color);

    Path left;
    left.moveTo(P(18.8, 15.6)).curveTo(P(d, 37.5), P(d, 62.5), P(18.8, 84.4)).close();
    ctx.fill(left);
    Path right;
    right.moveTo(P(81.2, 15.6)).curveTo(P(100 - d, 37.5), P(100 - d, 62.5), P(81.2, 84.4)).close();
    ctx.fill(right);

    if (!closed && !parted) {
        ctx.setStrokeColor(color.withAlpha(0.45));
        ctx.setLineWidth(6.25 * u);
        ctx.setLineCap(platform::LineCap::Round);
        ctx.stroke(Path::line(P(50, 21.9), P(50, 78.1)));
    }
}

} // namespace orv
