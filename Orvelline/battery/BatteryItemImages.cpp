// The battery item's pictures per layout and the ink measure of a text.
#include "Orvelline/battery/BatteryItemImages.hpp"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <map>

#include "Orvelline/items/BarText.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::BatteryLook {
namespace {

using platform::AttributedString;
using platform::Color;
using platform::Context;
using platform::Image;
using platform::Rect;
using platform::Size;
using platform::TextAttributes;

constexpr double barHeight = 22;

double halfPoint(double x) { return std::round(2 * x) / 2; }

TextAttributes attributes(const platform::Font& font, const Color& ink) {
    TextAttributes a;
    a.font = font;
    a.color = ink;
    return a;
}

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Draws `image` into `rect`, then, when tinted, paints the rectangle with the
// tint source-atop so every inked pixel of it takes the tint.
void drawRecoloured(Context& ctx, const Image& image, const Rect& rect, const std::optional<Color>& tint) {
    ctx.drawImage(image, rect);
    if (!tint) return;
    Context::Saved saved(ctx);
    ctx.setCompositeOp(platform::CompositeOp::SourceAtop);
    ctx.setFillColor(*tint);
    ctx.fillRect(rect);
}

Image finished(std::optional<Image> img, const std::optional<Color>& tint) {
    if (!img) img = Image::withHandler({1, barHeight}, false, [](Context&, const Rect&) { return true; });
    img->setTemplate(!tint);
    return *img;
}

std::map<std::string, InkBounds>& inkCache() {
    static std::map<std::string, InkBounds> cache;
    return cache;
}
int scans = 0;

std::string fontKey(const platform::Font& font) {
    char size[32];
    std::snprintf(size, sizeof size, "%.1f", font.pointSize());
    return font.family() + "-" + std::to_string(int(platform::fontWeightValue(font.weight()) * 1000)) +
           (font.hasMonospacedDigits() ? "-tnum" : "") + "/" + size;
}

InkBounds scanInk(const std::string& text, const platform::Font& font) {
    const InkBounds none{0, font.capHeight()};
    const AttributedString s(text, attributes(font, Color::black()));
    const Size size = platform::text::size(s);
    if (!(size.width > 0)) return none;
    const int w = std::max(int(std::lround(size.width * 8)), 1), h = std::max(int(std::lround(size.height * 8)), 1);
    auto bitmap = platform::Bitmap::makePixels(w, h, 8);
    if (!bitmap) return none;
    {
        Context ctx(*bitmap);
        ctx.drawText(s, {0, 0});
    }
    const platform::PixelData px = bitmap->pixels();
    const auto rows = inkedRows(px, 0.35);
    if (!rows) return none;
    const double n = px.height;
    return {(n - 1 - rows->second) / 8 + font.descender(), (n - 1 - rows->first) / 8 + font.descender()};
}

Image inlineImage(int percent, bool charging, bool held, const std::string& text, const std::optional<Color>& tint) {
    const Image glyph = fillGlyph(percent, charging, held, {25, 12}, tint);
    const AttributedString s(text, BarText::attributes(tint.value_or(Color::black())));
    const Size ts = platform::text::size(s);
    const Size gs = glyph.size();
    auto img = Image::withHandler({gs.width + 4 + ts.width, barHeight}, false, [=](Context& ctx, const Rect& rect) {
        Context::Saved saved(ctx);
        ctx.translate(rect.minX(), rect.minY());
        drawRecoloured(ctx, glyph, {0, (barHeight - gs.height) / 2, gs.width, gs.height}, tint);
        ctx.drawText(s, {gs.width + 4, (barHeight - ts.height) / 2});
        return true;
    });
    return finished(std::move(img), tint);
}

Image numberOnlyImage(const std::string& text, const std::optional<Color>& tint) {
    const AttributedString s(text, attributes(platform::Font::system(platform::Font::menuBarFontSize),
                                              tint.value_or(Color::black())));
    const Size ts = platform::text::size(s);
    auto img = Image::withHandler({std::max(ts.width, 1.0), barHeight}, false, [=](Context& ctx, const Rect& rect) {
        Context::Saved saved(ctx);
        ctx.translate(rect.minX(), rect.minY());
        ctx.drawText(s, {0, (barHeight - ts.height) / 2});
        return true;
    });
    return finished(std::move(img), tint);
}

} // namespace

std::optional<std::pair<int, int>> inkedRows(const platform::PixelData& px, double threshold) {
    std::optional<std::pair<int, int>> rows;
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x)
            if (px.alphaAt(x, y) > threshold * 255) {
                if (!rows) rows = std::pair{y, y};
                rows->second = y;
                break;
            }
    return rows;
}

platform::Font columnFont() { return platform::Font::system(9, platform::FontWeight::Semibold); }

InkBounds textInkBounds(const std::string& text, const platform::Font& font) {
    platform::assertMain("textInkBounds");
    const std::string key = fontKey(font) + "/" + text;
    auto& cache = inkCache();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    ++scans;
    return cache[key] = scanInk(text, font);
}

double textInkCentre(const std::string& text, const platform::Font& font) {
    const InkBounds b = textInkBounds(text, font);
    return (b.bottom + b.top) / 2;
}

int textInkScans() { return scans; }

Image columnImage(int percent, bool charging, bool held, const std::string& text, bool numberOnTop,
                  const std::optional<Color>& tint, const std::optional<Image>& markGlyph) {
    const platform::Font font = columnFont();
    const Color ink = tint.value_or(Color::black());
    const bool hasText = !trimmed(text).empty();
    const bool row = hasText || markGlyph;
    const Image glyph = fillGlyph(percent, charging, held, row ? Size{19, 9} : Size{25, 12}, tint);
    const AttributedString s(text, attributes(font, ink));
    const double markW = markGlyph ? markGlyph->size().width : 0;
    const double textW = hasText ? platform::text::size(s).width : 0;
    const double gap = hasText && markGlyph ? 1.5 : 0;
    const double rowW = textW + gap + markW;
    const Size gs = glyph.size();
    const double W = std::max(gs.width, rowW) + 4;
    const InkBounds ink8 = markGlyph ? textInkBounds(text, font) : InkBounds{};
    auto img = Image::withHandler({W, barHeight}, false, [=](Context& ctx, const Rect& rect) {
        Context::Saved saved(ctx);
        ctx.translate(rect.minX(), rect.minY());
        const double capH = row ? font.capHeight() : 0, desc = row ? -font.descender() : 0, rowGap = row ? 2 : 0;
        const double stack = gs.height + (row ? capH + rowGap : 0);
        const double base = halfPoint((barHeight - stack) / 2);
        double baseline, glyphY;
        if (numberOnTop) {
            glyphY = base;
            baseline = base + gs.height + rowGap;
        } else {
            baseline = base;
            glyphY = halfPoint(base + capH + rowGap);
        }
        drawRecoloured(ctx, glyph, {(W - gs.width) / 2, glyphY, gs.width, gs.height}, tint);
        if (!row) return true;
        const double x0 = (W - rowW) / 2;
        if (markGlyph) {
            // Centred on the number's ink, squeezed to it when taller.
            const Size ms = markGlyph->size();
            const double bottom = halfPoint(ink8.bottom), top = halfPoint(ink8.top);
            const double inkH = top - bottom;
            const double pad = std::max(halfPoint((inkH - ms.height) / 2), 0.0);
            const double drawnH = std::max(inkH - 2 * pad, 0.5);
            drawRecoloured(ctx, *markGlyph, {x0, baseline + bottom + pad, ms.width, drawnH}, tint);
        }
        if (hasText) ctx.drawText(s, {x0 + markW + gap, baseline - desc});
        return true;
    });
    return finished(std::move(img), tint);
}

Image stackedImage(const std::string& label, const std::string& value, const std::optional<Image>& glyph,
                   const std::optional<Color>& tint) {
    const Color ink = tint.value_or(Color::black());
    const TextAttributes labelAttrs = attributes(platform::Font::system(8, platform::FontWeight::Semibold), ink);
    const platform::Font valueFont = platform::Font::system(9.5, platform::FontWeight::Semibold);
    const AttributedString l(label, labelAttrs), v(value, attributes(valueFont, ink));
    const double lw = label.empty() ? 0 : platform::text::size(l).width;
    const double vw = value.empty() ? 0 : platform::text::size(v).width;
    const double textW = std::max(lw, vw);
    const double glyphW = glyph ? glyph->size().width : 0;
    const double glyphPart = glyph ? glyphW + 6 : 6;
    const double gap = glyph && glyphW > 0 && textW > 0 ? 4 : 0;
    const double W = std::max(textW + gap + glyphPart, 12.0);
    const double hg = platform::text::size(AttributedString("Hg", labelAttrs)).height;
    auto img = Image::withHandler({W, barHeight}, false, [=](Context& ctx, const Rect& rect) {
        Context::Saved saved(ctx);
        ctx.translate(rect.minX(), rect.minY());
        double x0 = 3;
        if (glyph) {
            const Size gs = glyph->size();
            drawRecoloured(ctx, *glyph, {3, (barHeight - gs.height) / 2, gs.width, gs.height}, tint);
            x0 = 3 + gs.width + 4;
        }
        if (textW > 0) {
            const double valueLine = valueFont.pointSize() + 0.5;
            const double bottom = std::max((barHeight - (hg + valueLine)) / 2, 0.0);
            if (lw > 0) ctx.drawText(l, {x0 + (textW - lw) / 2, bottom + valueLine});
            if (vw > 0) ctx.drawText(v, {x0 + (textW - vw) / 2, bottom});
        }
        return true;
    });
    return finished(std::move(img), tint);
}

Image itemImage(Layout layout, int percent, bool charging, bool held, const std::string& text, const std::string& tag,
                bool showGlyph, const std::optional<Color>& tint, const std::optional<Image>& markGlyph) {
    switch (layout) {
    case Layout::column: return columnImage(percent, charging, held, text, false, tint, markGlyph);
    case Layout::columnReversed: return columnImage(percent, charging, held, text, true, tint, markGlyph);
    case Layout::tagOverNumber: return stackedImage(tag, text, std::nullopt, tint);
    case Layout::inline_: return inlineImage(percent, charging, held, text, tint);
    case Layout::inGlyph: return numberInGlyph(percent, charging, held, tint);
    case Layout::numberOnly: return numberOnlyImage(text, tint);
    case Layout::stacked:
        return stackedImage(tag, text,
                            showGlyph ? std::optional<Image>(fillGlyph(percent, charging, held, {25, 12})) : std::nullopt,
                            tint);
    }
    return numberOnlyImage(text, tint);
}

} // namespace orv::BatteryLook
