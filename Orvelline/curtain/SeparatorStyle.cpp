#include "Orvelline/curtain/SeparatorStyle.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/foundation/StoredChoice.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Symbols.hpp"

namespace orv {

using platform::Color;
using platform::Context;
using platform::Image;
using platform::Path;
using platform::Point;
using platform::Rect;

namespace {

constexpr double kMainStroke = 1.3;
constexpr double kHiddenStroke = 0.8;
constexpr double kSymbolPointSize = 11;
constexpr double kHiddenSymbolOpacity = 0.45;

bool sameColor(const std::optional<Color>& a, const std::optional<Color>& b) {
    if (!a || !b) return !a && !b;
    for (const auto& look : {platform::Appearance::aqua(), platform::Appearance::darkAqua()})
        if (a->resolve(look) != b->resolve(look)) return false;
    return true;
}

// A filled circle inscribed in the square of side `side` whose lower-left corner is (x, y).
void dot(Context& ctx, double x, double y, double side = 2) { ctx.fill(Path::ellipse({x, y, side, side})); }

void strokeLine(Context& ctx, Point from, Point to) { ctx.stroke(Path::line(from, to)); }

} // namespace

bool operator==(const SeparatorStyle::Swatch& a, const SeparatorStyle::Swatch& b) {
    return a.id == b.id && a.name == b.name && sameColor(a.color, b.color);
}

const std::vector<SeparatorStyle>& SeparatorStyle::all() {
    static const std::vector<SeparatorStyle> styles = {
        {"barline", "Bar line", "One thin line. Music's own mark for where one section ends.", 8},
        {"double", "Double bar", "Two thin lines. The end of a passage, not the end of the piece.", 11},
        {"final", "Final bar", "Thin then thick. How a score says it is finished.", 12},
        {"repeat", "Repeat sign", "Thick, thin, and two dots. The most obviously musical.", 14},
        {"caesura", "Caesura",
         "Two slanted strokes. Notation's mark for a break, and the closest match for what this divider "
         "actually means.",
         12},
        {"fermata", "Fermata", "An arc over a dot. A hold, a pause: everything past here is held.", 14},
        {"coda", "Coda",
         "A crossed circle. In a score it marks the separate final section, which is exactly what sits "
         "behind this line.",
         14},
        {"note", "Eighth note", "Playful rather than notational. Unmistakably Orvelline.", 12},
        {"dots", "Dots", "Three dots stacked. Quiet, and the least in the way.", 8},
        {"ellipsis", "Ellipsis", "Three dots across, the way a sentence trails off.", 14},
        {"chevron", "Chevron", "One arrow forward. Points at what comes next.", 10},
        {"chevron2", "Double chevron", "Two arrows forward, as Ostrivane draws it.", 13},
        {"invisible", "Invisible",
         "No mark at all. Hiding still works at the same spot; the line just is not drawn. The panel always "
         "shows where it sits.",
         8},
    };
    return styles;
}

const SeparatorStyle& SeparatorStyle::fallback() { return all().front(); }

std::optional<SeparatorStyle> SeparatorStyle::style(const std::string& id) { return StoredChoice::find(all(), id); }

SeparatorStyle SeparatorStyle::current() { return StoredChoice::current(all(), styleKey); }

void SeparatorStyle::choose(const SeparatorStyle& style) { StoredChoice::choose(styleKey, style.id); }

const std::vector<SeparatorStyle::Swatch>& SeparatorStyle::swatches() {
    static const std::vector<Swatch> palette = {
        {"auto", "Automatic", std::nullopt},
        {"gold", "Gold", Color::srgb(0.72, 0.55, 0.20)},
        {"red", "Red", Color::srgb(0.80, 0.25, 0.22)},
        {"orange", "Orange", Color::srgb(0.87, 0.52, 0.16)},
        {"green", "Green", Color::srgb(0.27, 0.58, 0.35)},
        {"blue", "Blue", Color::srgb(0.22, 0.48, 0.79)},
        {"purple", "Purple", Color::srgb(0.48, 0.34, 0.72)},
    };
    return palette;
}

SeparatorStyle::Swatch SeparatorStyle::currentSwatch() { return StoredChoice::current(swatches(), colorKey); }

void SeparatorStyle::chooseColor(const Swatch& swatch) { StoredChoice::choose(colorKey, swatch.id); }

Image SeparatorStyle::image(bool alwaysHidden, const std::string& description,
                            const std::optional<Swatch>& swatch) const {
    const Swatch chosen = swatch ? *swatch : currentSwatch();
    const Color ink = chosen.color.value_or(Color::tertiaryLabel());
    SeparatorStyle me = *this;
    // The width is positive for every catalogue entry; a zero-width style
    // still yields an image, one point wide.
    platform::Size size{width > 0 ? width : 1, height};
    Image img = *Image::withHandler(size, false, [me, alwaysHidden, ink](Context& ctx, const Rect& r) {
        draw(ctx, me, r, alwaysHidden, ink);
        return true;
    });
    img.setTemplate(!chosen.color);
    img.setAccessibilityDescription(description);
    return img;
}

void SeparatorStyle::rule(Context& ctx, double x, double w, const Rect& rect, bool dashed) {
    const double bottom = rect.minY() + 2, top = rect.maxY() - 2;
    if (!dashed) {
        ctx.fillRect({x, bottom, w, top - bottom});
        return;
    }
    if (!(top > bottom)) return;
    for (double y = bottom; y < top; y += 5) ctx.fillRect({x, y, w, std::min(top - y, 3.0)});
}

void SeparatorStyle::symbol(Context& ctx, const std::string& name, const Rect& rect, bool alwaysHidden,
                            const Color& ink) {
    auto glyph = platform::symbols::symbol(name, kSymbolPointSize, platform::FontWeight::Regular);
    if (!glyph) {
        rule(ctx, rect.midX() - 0.5, 1, rect, alwaysHidden);
        return;
    }
    const double w = glyph->size().width, h = glyph->size().height;
    Image tinted = inkedCopy(*glyph, ink);
    Context::Saved saved(ctx);
    ctx.setCompositeOp(platform::CompositeOp::SourceOver);
    ctx.drawImage(tinted, {rect.midX() - w / 2, rect.midY() - h / 2, w, h},
                  alwaysHidden ? kHiddenSymbolOpacity : 1.0);
}

void SeparatorStyle::draw(Context& ctx, const SeparatorStyle& style, const Rect& rect, bool alwaysHidden,
                          const Color& ink) {
    Context::Saved saved(ctx);
    ctx.setColor(ink);
    ctx.setLineWidth(alwaysHidden ? kHiddenStroke : kMainStroke);
    const double mx = rect.midX(), my = rect.midY();
    const std::string& id = style.id;
    if (id == "invisible") return;
    if (id == "double") {
        rule(ctx, mx - 2.5, 1, rect, alwaysHidden);
        rule(ctx, mx + 1.5, 1, rect, alwaysHidden);
    } else if (id == "final") {
        rule(ctx, mx - 3, 1, rect, alwaysHidden);
        rule(ctx, mx + 0.5, 2.5, rect, alwaysHidden);
    } else if (id == "repeat") {
        rule(ctx, mx - 5, 2.5, rect, alwaysHidden);
        rule(ctx, mx - 1.5, 1, rect, alwaysHidden);
        dot(ctx, mx + 1.5, my - 3.5, 2.6);
        dot(ctx, mx + 1.5, my + 1, 2.6);
    } else if (id == "caesura") {
        strokeLine(ctx, {mx - 4, rect.minY() + 3}, {mx - 1, rect.maxY() - 3});
        strokeLine(ctx, {mx, rect.minY() + 3}, {mx + 3, rect.maxY() - 3});
    } else if (id == "fermata") {
        ctx.stroke(Path().arc({mx, my - 1}, 4.5, 0, M_PI, false));
        dot(ctx, mx - 1, my - 2);
    } else if (id == "coda") {
        ctx.stroke(Path::ellipse({mx - 4.5, my - 4.5, 9, 9}));
        Path cross = Path::line({mx, my - 6.5}, {mx, my + 6.5});
        cross.append(Path::line({mx - 6.5, my}, {mx + 6.5, my}));
        ctx.stroke(cross);
    } else if (id == "note") {
        symbol(ctx, "music.note", rect, alwaysHidden, ink);
    } else if (id == "dots") {
        if (alwaysHidden) {
            for (double y : {my - 3, my + 1}) dot(ctx, mx - 1, y);
        } else {
            for (double y : {my - 5, my - 1, my + 3}) dot(ctx, mx - 1, y);
        }
    } else if (id == "ellipsis") {
        if (alwaysHidden) {
            for (double x : {mx - 3, mx + 1}) dot(ctx, x, my - 1);
        } else {
            for (double x : {mx - 5, mx - 1, mx + 3}) dot(ctx, x, my - 1);
        }
    } else if (id == "chevron") {
        symbol(ctx, "chevron.forward", rect, alwaysHidden, ink);
    } else if (id == "chevron2") {
        symbol(ctx, "chevron.forward.2", rect, alwaysHidden, ink);
    } else {
        // "barline", and any id this catalogue does not know.
        rule(ctx, mx - 0.5, 1, rect, alwaysHidden);
    }
}

Image inkedCopy(const Image& mask, const Color& ink) {
    Image source = mask;
    source.setTemplate(false);
    Image out = *Image::withHandler(mask.size(), false, [source, ink](Context& ctx, const Rect& r) {
        Context::Saved saved(ctx);
        ctx.setFillColor(ink);
        ctx.fillRect(r);
        ctx.setCompositeOp(platform::CompositeOp::DestinationIn);
        ctx.drawImage(source, r);
        return true;
    });
    out.setAccessibilityDescription(mask.accessibilityDescription());
    return out;
}

} // namespace orv
