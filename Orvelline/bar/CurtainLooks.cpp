#include "Orvelline/bar/CurtainLooks.hpp"

#include <algorithm>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"

namespace orv::CurtainLooks {

using platform::Color;
using platform::Context;
using platform::Image;
using platform::Path;
using platform::Rect;

namespace {
constexpr double kChevronWidth = 5.5; // one chevron's advance
constexpr double kHeight = 16;
} // namespace

Image dividerImage(bool alwaysHidden, const std::string& description) {
    auto img = Image::withHandler({2, kHeight}, true, [alwaysHidden](Context& c, const Rect& r) {
        c.setFillColor(Color::label());
        if (!alwaysHidden) {
            c.fillRect({r.minX() + 0.5, r.minY() + 1, 1, r.height() - 2});
            return true;
        }
        for (double y = r.minY() + 1; y < r.maxY() - 1; y += 3) c.fillRect({r.minX() + 0.5, y, 1, 1.5});
        return true;
    });
    img->setTemplate(true);
    img->setAccessibilityDescription(description);
    return *img;
}

std::optional<Image> toggleImage(bool, int) { return std::nullopt; }

Image drawChevrons(int count, bool pointingLeft, const Color& ink, bool isTemplate, const std::string& description) {
    const int n = std::max(1, count);
    const double width = 3 + n * kChevronWidth;
    auto img = Image::withHandler({width, kHeight}, true, [n, pointingLeft, ink](Context& c, const Rect& r) {
        c.setStrokeColor(ink);
        c.setLineWidth(1.6);
        c.setLineCap(platform::LineCap::Round);
        c.setLineJoin(platform::LineJoin::Round);
        const double top = r.minY() + 4, mid = r.midY(), bottom = r.maxY() - 4;
        for (int i = 0; i < n; ++i) {
            const double x = r.minX() + 1.5 + i * kChevronWidth;
            Path p;
            if (pointingLeft) p.moveTo({x + 4, top}).lineTo({x, mid}).lineTo({x + 4, bottom});
            else p.moveTo({x, top}).lineTo({x + 4, mid}).lineTo({x, bottom});
            c.stroke(p);
        }
        return true;
    });
    img->setTemplate(isTemplate);
    img->setAccessibilityDescription(description);
    return *img;
}

Image alwaysHiddenCaret(const std::string& description) {
    return drawChevrons(2, true, Color::tertiaryLabel(), true, description);
}

} // namespace orv::CurtainLooks
