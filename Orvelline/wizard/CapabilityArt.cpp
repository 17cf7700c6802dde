#include "Orvelline/wizard/CapabilityArt.hpp"

#include <functional>

#include "Orvelline/wizard/WizardLayout.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"

namespace orv::QVCapabilityArt {

using platform::Color;
using platform::Context;
using platform::Path;
using platform::Point;
using platform::Rect;

namespace {

// A flipped view of the art's size whose drawing is `paint`.
std::shared_ptr<platform::ui::View> artView(const std::string& name, std::function<void(Context&)> paint) {
    auto v = std::make_shared<platform::ui::View>(Rect(0, 0, width, height));
    v->setFlipped(true);
    v->setAccessibilityHidden(true);
    v->setIdentifier("art:" + name);
    v->drawHandler = [paint = std::move(paint)](platform::ui::View&, Context& ctx) {
        Context::Saved saved(ctx);
        paint(ctx);
    };
    return v;
}

// The strip of a menu bar across the art with a few items at its right.
void barStrip(Context& ctx, const Rect& bar, const Color& ink, const Color& line, bool dark) {
    ctx.setFillColor(wizardOpacity(ink, dark ? 0.10 : 0.06));
    ctx.fill(Path::roundedRect(bar, 6));
    ctx.setStrokeColor(line);
    ctx.setLineWidth(1);
    ctx.stroke(Path::roundedRect(bar.insetBy(0.5, 0.5), 6));
}

} // namespace

std::shared_ptr<platform::ui::View> menuBar(const Color& accent, const Color& ink, const Color& line, bool dark) {
    return artView("menuBar", [=](Context& ctx) {
        const Rect bar(8, 26, width - 16, 26);
        barStrip(ctx, bar, ink, line, dark);
        // The apple and two menu titles at the left.
        ctx.setFillColor(wizardOpacity(ink, 0.55));
        ctx.fill(Path::ellipse(Rect(18, 34, 9, 10)));
        ctx.fill(Path::roundedRect(Rect(34, 36, 22, 6), 3));
        // Items at the right, the divider before them, the product's in the accent.
        double x = bar.maxX() - 14;
        for (int i = 0; i < 3; ++i) {
            x -= 12;
            ctx.setFillColor(wizardOpacity(ink, 0.7));
            ctx.fill(Path::roundedRect(Rect(x, 33, 10, 12), 2.5));
            x -= 6;
        }
        ctx.setStrokeColor(wizardOpacity(ink, 0.45));
        ctx.setLineWidth(1.5);
        ctx.stroke(Path::line({x - 4, 31}, {x - 4, 47}));
        x -= 14;
        for (int i = 0; i < 2; ++i) {
            x -= 12;
            ctx.setFillColor(accent);
            ctx.fill(Path::roundedRect(Rect(x, 33, 10, 12), 2.5));
            x -= 6;
        }
        // A pointer over the accent item, and the rest of the screen beneath.
        ctx.setFillColor(wizardOpacity(ink, dark ? 0.06 : 0.04));
        ctx.fill(Path::roundedRect(Rect(8, 58, width - 16, 26), 6));
        Path pointer;
        pointer.moveTo({x + 20, 42}).lineTo({x + 20, 56}).lineTo({x + 24, 52}).lineTo({x + 28, 59}).lineTo({x + 30, 58})
            .lineTo({x + 26, 51}).lineTo({x + 31, 51}).close();
        ctx.setFillColor(ink);
        ctx.fill(pointer);
    });
}

std::shared_ptr<platform::ui::View> capture(const Color& accent, const Color& ink, const Color& line, bool dark) {
    return artView("capture", [=](Context& ctx) {
        // The screen, dimmed, with the bar's strip at its top picked out.
        const Rect screen(8, 8, width - 16, height - 16);
        ctx.setFillColor(wizardOpacity(ink, dark ? 0.06 : 0.04));
        ctx.fill(Path::roundedRect(screen, 8));
        ctx.setStrokeColor(line);
        ctx.setLineWidth(1);
        ctx.stroke(Path::roundedRect(screen.insetBy(0.5, 0.5), 8));
        const Rect strip(16, 16, width - 32, 16);
        ctx.setFillColor(wizardOpacity(accent, 0.16));
        ctx.fill(Path::rect(strip));
        ctx.setFillColor(wizardOpacity(ink, 0.7));
        for (int i = 0; i < 5; ++i) ctx.fill(Path::roundedRect(Rect(strip.maxX() - 16 - i * 16, 19, 10, 10), 2.5));
        // The photograph's outline, dashed, as a capture marks its area.
        ctx.setStrokeColor(accent);
        ctx.setLineWidth(1.5);
        ctx.setLineDash({5, 3});
        ctx.stroke(Path::rect(strip.insetBy(-3, -3)));
        ctx.setLineDash({});
        // The windows below stay out of the picture.
        ctx.setFillColor(wizardOpacity(ink, 0.12));
        ctx.fill(Path::roundedRect(Rect(28, 44, 70, 30), 4));
        ctx.fill(Path::roundedRect(Rect(108, 48, 64, 26), 4));
    });
}

std::shared_ptr<platform::ui::View> location(const Color& accent, const Color& ink, const Color& line, bool dark) {
    return artView("location", [=](Context& ctx) {
        const Rect map(8, 8, width - 16, height - 16);
        ctx.setFillColor(wizardOpacity(ink, dark ? 0.06 : 0.04));
        ctx.fill(Path::roundedRect(map, 8));
        ctx.save();
        ctx.clip(Path::roundedRect(map, 8));
        ctx.setStrokeColor(line);
        ctx.setLineWidth(1);
        for (double x = map.minX() + 18; x < map.maxX(); x += 22) ctx.stroke(Path::line({x, map.minY()}, {x, map.maxY()}));
        for (double y = map.minY() + 14; y < map.maxY(); y += 18) ctx.stroke(Path::line({map.minX(), y}, {map.maxX(), y}));
        // A road across the grid.
        ctx.setStrokeColor(wizardOpacity(ink, 0.25));
        ctx.setLineWidth(4);
        Path road;
        road.moveTo({map.minX(), 62}).curveTo({70, 40}, {120, 78}, {map.maxX(), 30});
        ctx.stroke(road);
        ctx.restore();
        ctx.setStrokeColor(line);
        ctx.setLineWidth(1);
        ctx.stroke(Path::roundedRect(map.insetBy(0.5, 0.5), 8));
        // The pin: a drop whose point rests on the map, a hole in its head.
        const Point tip{width / 2, 62};
        Path pin;
        pin.moveTo(tip).curveTo({tip.x - 4, 52}, {tip.x - 13, 44}, {tip.x - 13, 34});
        pin.arc({tip.x, 34}, 13, 3.14159265358979, 0, false);
        pin.curveTo({tip.x + 13, 44}, {tip.x + 4, 52}, tip).close();
        ctx.setFillColor(accent);
        ctx.fill(pin);
        ctx.setFillColor(dark ? Color::srgb(0.086, 0.078, 0.059) : Color::srgb(1, 1, 1));
        ctx.fill(Path::ellipse(Rect(tip.x - 5, 29, 10, 10)));
        ctx.setFillColor(wizardOpacity(ink, 0.2));
        ctx.fill(Path::ellipse(Rect(tip.x - 8, 60, 16, 5)));
    });
}

} // namespace orv::QVCapabilityArt
