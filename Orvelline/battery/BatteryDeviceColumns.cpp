// The device columns, the one-line device and the "+N" badge.
#include "Orvelline/battery/BatteryDeviceColumns.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/battery/BatteryItemImages.hpp"
#include "Orvelline/battery/BatteryMarks.hpp"
#include "Orvelline/battery/BatteryReading.hpp"
#include "Orvelline/items/BarText.hpp"
#include "Orvelline/panels/DeviceGlyph.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Text.hpp"

namespace orv::BatteryLook {
namespace {

using platform::AttributedString;
using platform::Color;
using platform::Context;
using platform::Image;
using platform::Rect;
using platform::Size;

// A width for `image` drawn `height` tall, in proportion.
double widthAt(const std::optional<Image>& image, double height) {
    if (!image) return 0;
    return image->size().width * height / std::max(image->size().height, 1.0);
}

// Draws `image` into `r` and paints it with `color` where it has ink.
void paintInto(Context& ctx, const Image& image, const Rect& r, const Color& color) {
    ctx.drawImage(image, r);
    Context::Saved saved(ctx);
    ctx.setCompositeOp(platform::CompositeOp::SourceAtop);
    ctx.setFillColor(color);
    ctx.fillRect(r);
}

Image blank(Size size) {
    return *Image::withHandler({std::max(size.width, 1.0), std::max(size.height, 1.0)}, false,
                               [](Context&, const Rect&) { return true; });
}

struct Column {
    std::string text;
    std::optional<Image> symbol, mark;
    double symbolW = 0, markW = 0, textW = 0, rowW = 0, width = 0;
    bool low = false;
};

} // namespace

Image deviceColumns(const std::vector<DeviceColumn>& columns, const std::string& macPrefix,
                    const std::optional<Image>& macMark, const std::map<int, Image>& columnMarks,
                    const std::optional<Color>& markColor, const std::optional<Color>& tint,
                    std::optional<int> lowBelow) {
    const Color color = tint.value_or(Color::label());
    const platform::Font font = platform::Font::monospacedDigit(9.5, platform::FontWeight::Semibold);
    platform::TextAttributes attrs;
    attrs.font = font;
    attrs.color = color;
    const double C = font.capHeight();
    std::vector<Column> laid;
    double W = 0;
    for (size_t k = 0; k < columns.size(); ++k) {
        Column c;
        const DeviceColumn& in = columns[k];
        c.text = (k == 0 && !macMark ? macPrefix : std::string()) + BTDevice::barText(in.percent);
        c.symbol = DeviceGlyph::image(in.symbol, 9.5, platform::FontWeight::Semibold);
        c.symbolW = widthAt(c.symbol, 9.5);
        if (k == 0 && macMark) c.mark = macMark;
        else if (auto it = columnMarks.find(int(k)); it != columnMarks.end()) c.mark = it->second;
        c.markW = widthAt(c.mark, C);
        c.low = lowBelow && in.percent < *lowBelow;
        c.textW = platform::text::size(AttributedString(c.text, attrs)).width;
        c.rowW = c.textW + c.markW + (c.markW > 0 ? 1.5 : 0) + (c.low ? 5 : 0);
        c.width = std::max(c.rowW, c.symbolW);
        W += c.width + (k ? 5 : 0);
        laid.push_back(std::move(c));
    }
    if (laid.empty()) return blank({0, 22}); // nothing to draw
    const Color marks = markColor.value_or(color);
    std::vector<InkBounds> inks;
    for (const Column& c : laid) inks.push_back(c.mark ? textInkBounds(c.text, font) : InkBounds{});
    auto img = Image::withHandler({W, 22}, false, [=](Context& ctx, const Rect& rect) {
        Context::Saved saved(ctx);
        ctx.translate(rect.minX(), rect.minY());
        const double desc = font.descender();
        double x = 0;
        for (size_t k = 0; k < laid.size(); ++k) {
            const Column& c = laid[k];
            if (c.symbol) paintInto(ctx, *c.symbol, {x + (c.width - c.symbolW) / 2, 11.5, c.symbolW, 9.5}, color);
            const double start = x + (c.width - c.rowW) / 2;
            if (c.mark) {
                const double y = (inks[k].bottom + inks[k].top) / 2 - desc - C / 2;
                paintInto(ctx, *c.mark, {start, y, c.markW, C}, marks);
            }
            const double textX = start + c.markW + (c.markW > 0 ? 1.5 : 0);
            const AttributedString s(c.text, attrs);
            if (c.low) {
                ctx.setFillColor(color);
                ctx.fill(platform::Path::roundedRect({textX, -1.5 - desc, c.textW + 5, C + 3}, 3));
                Context::Saved cut(ctx);
                ctx.setCompositeOp(platform::CompositeOp::DestinationOut);
                ctx.drawText(s, {textX + 2.5, 0});
            } else {
                ctx.drawText(s, {textX, 0});
            }
            x += c.width + 5;
        }
        return true;
    });
    Image out = *img;
    out.setTemplate(!tint);
    return out;
}

Image appendingDevice(const Image& image, const std::string& symbol, int percent, bool charging,
                      const std::optional<Color>& tint) {
    const Color color = tint.value_or(Color::label());
    const AttributedString text(BTDevice::barText(percent), BarText::attributes(color));
    const Size ts = platform::text::size(text);
    const platform::Font barFont = BarText::font();
    const std::optional<Image> bolt =
        charging ? std::optional<Image>(chargingBoltMark(barFont.capHeight(), color)) : std::nullopt;
    const double boltAdvance = bolt ? bolt->size().width + 1.5 : 0;
    const double s = barFont.pointSize() * 0.95;
    const auto glyph = DeviceGlyph::image(symbol, s, platform::FontWeight::Regular);
    const double u = widthAt(glyph, s);
    const Size given = image.size();
    const double H = std::max(ts.height, given.height);
    const double W = given.width + 5 + u + (u > 0 ? 2 : 0) + boltAdvance + ts.width;
    auto img = Image::withHandler({W, H}, false, [=](Context& ctx, const Rect& rect) {
        Context::Saved saved(ctx);
        ctx.translate(rect.minX(), rect.minY());
        ctx.drawImage(image, {0, (H - given.height) / 2, given.width, given.height});
        double x = given.width + 5;
        if (glyph) paintInto(ctx, *glyph, {x, (H - s) / 2, u, s}, color);
        x += u + 2;
        if (bolt) {
            ctx.drawImage(*bolt, {x, (H - bolt->size().height) / 2, bolt->size().width, bolt->size().height});
            x += bolt->size().width + 1.5;
        }
        ctx.drawText(text, {x, (H - ts.height) / 2});
        return true;
    });
    Image out = *img;
    out.setTemplate(!tint && image.isTemplate());
    return out;
}

} // namespace orv::BatteryLook

namespace orv::BluetoothLook {

platform::Image withMore(const platform::Image& image, int count, const platform::Color& color) {
    platform::TextAttributes attrs;
    attrs.font = platform::Font::monospacedDigit(9.5, platform::FontWeight::Semibold);
    attrs.color = color;
    const platform::AttributedString text("+" + std::to_string(count), attrs);
    const double tw = platform::text::size(text).width;
    const platform::Size given = image.size();
    auto img = platform::Image::withHandler(
        {std::ceil(tw + given.width + 5), given.height}, false, [=](platform::Context& ctx, const platform::Rect& r) {
            platform::Context::Saved saved(ctx);
            ctx.translate(r.minX(), r.minY());
            ctx.drawImage(image, {0, 0, given.width, given.height});
            ctx.drawText(text, {given.width + 5, 0});
            return true;
        });
    platform::Image out = img ? *img : image;
    out.setTemplate(false);
    return out;
}

} // namespace orv::BluetoothLook
