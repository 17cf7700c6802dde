// The battery glyph drawn to the exact charge.
#include <algorithm>
#include <cmath>

#include "Orvelline/battery/BatteryLook.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/Text.hpp"

namespace orv::BatteryLook {
namespace {

using platform::Color;
using platform::CompositeOp;
using platform::Context;
using platform::Path;
using platform::Rect;
using platform::Size;

// The shell, cap, interior and fill of a glyph of w by h, as the drawing
// and its callers measure them.
struct GlyphGeometry {
    double stroke, capWidth, inset;
    Rect shell, cap, interior;
    GlyphGeometry(double w, double h) {
        stroke = std::max(h / 12, 0.9);
        capWidth = std::max(h / 6, 1.4);
        inset = std::max(h / 6, 1.2);
        shell = {stroke / 2, stroke / 2, w - capWidth - 1, h - stroke};
        cap = {shell.maxX() + 1, (h - 0.42 * h) / 2, capWidth, 0.42 * h};
        interior = {shell.minX() + inset, shell.minY() + inset, shell.size.width - 2 * inset,
                    shell.size.height - 2 * inset};
    }
    Rect fill(int clamped) const {
        return {interior.minX(), interior.minY(), std::max(interior.size.width * clamped / 100.0, 1.5),
                interior.size.height};
    }
};

Rect grown(const Rect& r, double by) { return {r.minX() - by, r.minY() - by, r.size.width + 2 * by, r.size.height + 2 * by}; }

void drawSymbol(Context& ctx, const std::optional<platform::Image>& symbol, const Rect& into, CompositeOp op) {
    if (!symbol) return;
    const CompositeOp before = ctx.compositeOp();
    ctx.setCompositeOp(op);
    ctx.drawImage(*symbol, into);
    ctx.setCompositeOp(before);
}

// The plug, 0.66 h tall, its width from the symbol's aspect, centred on the
// shell and in the canvas.
Rect plugRect(const std::optional<platform::Image>& plug, const GlyphGeometry& g, double h) {
    const double ph = 0.66 * h;
    const double pw = plug && plug->size().height > 0 ? ph * plug->size().width / plug->size().height : ph;
    return {g.shell.midX() - pw / 2, (h - ph) / 2, pw, ph};
}

void drawHeld(Context& ctx, const GlyphGeometry& g, HeldConcept concept_, int percent, int clamped, double h,
              const Color& ink) {
    const auto plug = platform::symbols::symbol("powerplug.portrait.fill");
    if (concept_ == HeldConcept::current) {
        drawSymbol(ctx, plug, plugRect(plug, g, h), CompositeOp::SourceOver);
        return;
    }
    double end = g.interior.minX();
    if (percent >= 1) {
        const Rect f = g.fill(clamped);
        ctx.fill(Path::roundedRect(f, 1));
        end = f.maxX();
    }
    const Rect& in = g.interior;
    switch (concept_) {
    case HeldConcept::plugOverFill: {
        const Rect r = plugRect(plug, g, h);
        drawSymbol(ctx, plug, grown(r, 1), CompositeOp::DestinationOut);
        drawSymbol(ctx, plug, r, CompositeOp::SourceOver);
        break;
    }
    case HeldConcept::stopWall: {
        const double gap = std::max(h / 10, 1.0), wall = std::max(h * 0.125, 1.2);
        if (end + gap + wall > in.maxX()) break;
        ctx.setCompositeOp(CompositeOp::DestinationOut);
        ctx.fillRect({end, in.minY() - 0.4, gap, in.size.height + 0.8});
        ctx.setCompositeOp(CompositeOp::SourceOver);
        ctx.fill(Path::roundedRect({end + gap, in.minY(), wall, in.size.height}, 0.5));
        break;
    }
    case HeldConcept::dottedRest: {
        const Rect line{end + 1, in.midY() - 0.35, std::max(in.maxX() - end - 2, 0.0), 0.9};
        if (line.size.width <= 1.5) break;
        Context::Saved saved(ctx);
        ctx.setLineWidth(g.stroke);
        ctx.setLineCap(platform::LineCap::Round);
        const double dash = std::max(h / 11, 0.9);
        ctx.setLineDash({dash, dash}, 0);
        ctx.stroke(Path::line({line.minX(), line.midY()}, {line.maxX(), line.midY()}));
        break;
    }
    case HeldConcept::dashedShell: {
        const Path outline = Path::roundedRect(g.shell, 0.28 * h);
        Context::Saved saved(ctx);
        ctx.setCompositeOp(CompositeOp::DestinationOut);
        ctx.setLineWidth(2.4 * g.stroke);
        ctx.stroke(outline);
        ctx.setCompositeOp(CompositeOp::SourceOver);
        ctx.setStrokeColor(ink);
        ctx.setLineWidth(g.stroke);
        ctx.setLineCap(platform::LineCap::Round);
        ctx.setLineDash({std::max(h * 0.125, 1.0), std::max(h / 11, 0.8)}, 0);
        ctx.stroke(outline);
        break;
    }
    case HeldConcept::current: break;
    }
}

void drawBolt(Context& ctx, const GlyphGeometry& g, bool inverts, int percent, int clamped, double w, double h) {
    const auto bolt = platform::symbols::symbol("bolt.fill");
    if (!bolt) return;
    const Rect r = boltRect({w, h});
    drawSymbol(ctx, bolt, grown(r, 1.1), CompositeOp::DestinationOut); // a clear halo
    drawSymbol(ctx, bolt, r, CompositeOp::SourceOver);
    if (!inverts || percent < 1) return;
    // Over the fill the bolt becomes a bolt-shaped hole.
    const Path fill = Path::roundedRect(g.fill(clamped), 1);
    Context::Saved saved(ctx);
    ctx.clip(fill);
    ctx.fill(fill);
    drawSymbol(ctx, bolt, r, CompositeOp::DestinationOut);
}

platform::Image finish(std::optional<platform::Image> img, const std::optional<Color>& tint) {
    if (!img) img = platform::Image::withHandler({1, 1}, false, [](Context&, const Rect&) { return true; });
    img->setTemplate(!tint);
    return *img;
}

} // namespace

Size canvas(double width, double height) {
    auto side = [](double v) { return std::isfinite(v) && v >= 1 ? v : 1.0; };
    return {side(width), side(height)};
}

Rect boltRect(Size size) {
    const GlyphGeometry g(size.width, size.height);
    const double h = size.height;
    return {g.shell.midX() - 0.36 * h, (h - 0.86 * h) / 2, 0.72 * h, 0.86 * h};
}

platform::Image fillGlyph(int percent, bool charging, bool held, Size size, const std::optional<Color>& tint) {
    const Color ink = tint.value_or(Color::black());
    const double w = size.width, h = size.height;
    const int clamped = std::clamp(percent, 0, 100);
    // The process-wide look is taken now: the image may draw much later.
    const HeldConcept concept_ = heldConcept();
    const bool inverts = boltInverts();
    auto img = platform::Image::withHandler(canvas(w, h), false, [=](Context& ctx, const Rect& rect) {
        Context::Saved saved(ctx);
        ctx.translate(rect.minX(), rect.minY());
        const GlyphGeometry g(w, h);
        ctx.setFillColor(ink);
        ctx.setStrokeColor(ink);
        ctx.setLineWidth(g.stroke);
        ctx.stroke(Path::roundedRect(g.shell, 3));
        ctx.fill(Path::roundedRect(g.cap, 1));
        if (held && !charging) {
            drawHeld(ctx, g, concept_, percent, clamped, h, ink);
            return true;
        }
        if (percent >= 1) ctx.fill(Path::roundedRect(g.fill(clamped), 1));
        if (charging) drawBolt(ctx, g, inverts, percent, clamped, w, h);
        return true;
    });
    return finish(std::move(img), tint);
}

NumberFit numberInGlyphFit(int percent, bool charging, bool held) {
    Rect box{2.8, 2.2, 19.6, 8.6};
    if ((charging || held) && platform::symbols::exists("bolt.fill")) {
        const double cut = 0.62 * box.size.height + 0.8;
        box = {box.minX() + cut, box.minY(), box.size.width - cut, box.size.height};
    }
    const std::string text = std::to_string(std::clamp(percent, 0, 100));
    double pt = 9;
    while (pt > 6 && platform::text::width(text, platform::Font::system(pt, platform::FontWeight::Semibold)) > box.size.width)
        pt -= 0.5;
    return {pt, box};
}

platform::Image numberInGlyph(int percent, bool charging, bool held, const std::optional<Color>& tint) {
    const Color ink = tint.value_or(Color::black());
    const NumberFit fit = numberInGlyphFit(percent, charging, held);
    const std::string text = std::to_string(std::clamp(percent, 0, 100));
    auto img = platform::Image::withHandler({27, 13}, false, [=](Context& ctx, const Rect& rect) {
        Context::Saved saved(ctx);
        ctx.translate(rect.minX(), rect.minY());
        ctx.setFillColor(ink);
        ctx.setStrokeColor(ink);
        ctx.setLineWidth(1.2);
        ctx.stroke(Path::roundedRect({0.6, 0.6, 24, 11.8}, 3));
        ctx.fill(Path::roundedRect({25.6, 3.77, 2, 5.46}, 1));
        const Rect full{2.8, 2.2, 19.6, 8.6};
        if (charging || held)
            drawSymbol(ctx, platform::symbols::symbol("bolt.fill"),
                       {full.minX(), full.minY(), 0.62 * full.size.height, full.size.height}, CompositeOp::SourceOver);
        platform::TextAttributes attrs;
        attrs.font = platform::Font::system(fit.pointSize, platform::FontWeight::Semibold);
        attrs.color = ink;
        const platform::AttributedString s(text, attrs);
        const Size ts = platform::text::size(s);
        ctx.drawText(s, {fit.box.midX() - ts.width / 2, fit.box.midY() - ts.height / 2});
        return true;
    });
    return finish(std::move(img), tint);
}

} // namespace orv::BatteryLook
