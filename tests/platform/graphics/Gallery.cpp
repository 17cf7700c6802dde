#include "tests/platform/graphics/Gallery.hpp"

#include <cmath>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/Symbols.hpp"

using namespace platform;

namespace orvtest {
namespace {

constexpr double kWidthBase = 900;

struct NamedColor {
    const char* name;
    Color color;
};

} // namespace

std::optional<GallerySheet> renderGallery(const Appearance& appearance, double scale, double symbolSize) {
    auto names = symbols::allNames();
    const double grow = symbolSize / 13;
    const double kCellW = 110 * grow, kCellH = 46 * grow;
    const double kWidth = kWidthBase * std::max(1.0, grow * 0.75);
    int perRow = int(kWidth / kCellW);
    int rows = int(std::ceil(double(names.size()) / perRow));
    double symbolsTop = 150;
    double height = symbolsTop + rows * kCellH + 20;
    auto bm = Bitmap::make({kWidth, height}, scale);
    if (!bm) return std::nullopt;
    GallerySheet sheet{*bm, {}, {}};
    Context ctx(sheet.bitmap);
    ctx.setAppearance(appearance);
    ctx.setFillColor(Color::windowBackground());
    ctx.fillRect({0, 0, kWidth, height});

    // Text: sizes, weights, digits, truncation, wrapping.
    TextAttributes title{Font::system(22, FontWeight::Bold), Color::label()};
    ctx.drawText(AttributedString("Gallery: " + appearance.name(), title), Point{12, 10});
    AttributedString line("AirPods Pro 3 ", {Font::system(11), Color::label()});
    line.append("semibold ", {Font::system(11, FontWeight::Semibold), Color::secondaryLabel()});
    line.append("12:30:45 ", {Font::monospacedDigit(11), Color::label()});
    TextAttributes spaced{Font::system(11, FontWeight::Semibold), Color::systemOrange()};
    spaced.kern = 1.6;
    line.append("SECTION LABEL", spaced);
    ctx.drawText(line, Point{12, 44});
    ParagraphStyle tail;
    tail.lineBreak = LineBreakMode::TruncateTail;
    ParagraphStyle middle;
    middle.lineBreak = LineBreakMode::TruncateMiddle;
    AttributedString longText("A very long device name that needs truncating at the end",
                              {Font::system(13), Color::label()});
    ctx.drawText(longText, Rect{12, 64, 200, 18}, tail);
    ctx.drawText(longText, Rect{230, 64, 200, 18}, middle);
    ctx.drawText(AttributedString("Wrapped text flows onto a second line inside its box, and a third.",
                                  {Font::system(12), Color::secondaryLabel()}),
                 Rect{450, 44, 200, 60});
    auto serif = Font::system(20, FontWeight::Medium).withDesign(FontDesign::Serif);
    ctx.drawText(AttributedString("Serif title", {serif.value_or(Font::system(20)), Color::label()}), Point{680, 44});
    ctx.drawText(AttributedString("mono 0123", {Font::monospaced(12), Color::label()}), Point{680, 74});

    // Colours.
    const NamedColor colors[] = {
        {"label", Color::label()}, {"secondary", Color::secondaryLabel()},
        {"tertiary", Color::tertiaryLabel()}, {"separator", Color::separator()},
        {"control bg", Color::controlBackground()}, {"under-page", Color::underPageBackground()},
        {"red", Color::systemRed()}, {"orange", Color::systemOrange()},
        {"green", Color::systemGreen()}, {"blue", Color::systemBlue()},
    };
    double x = 12;
    for (const auto& nc : colors) {
        Rect sw{x, 96, 40, 24};
        ctx.setFillColor(nc.color);
        ctx.fill(Path::roundedRect(sw, 5));
        ctx.drawText(AttributedString(nc.name, {Font::system(9), Color::secondaryLabel()}), Point{x, 124});
        sheet.swatches.push_back({nc.name, sw});
        x += 86;
    }

    // Symbols at 13 pt, tinted with the label colour as a bar would.
    Color ink = Color::dynamic(Color::black(), Color::whiteColor());
    for (size_t i = 0; i < names.size(); ++i) {
        double cx = 12 + double(i % perRow) * kCellW, cy = symbolsTop + double(i / perRow) * kCellH;
        auto img = symbols::symbol(names[i], symbolSize);
        if (!img) continue;
        Rect r{cx + (kCellW - img->size().width) / 2 - 6, cy, img->size().width, img->size().height};
        ctx.drawImage(img->tinted(ink), r);
        sheet.symbolCells.push_back({names[i], r});
        ctx.drawText(AttributedString(names[i], {Font::system(7), Color::secondaryLabel()}),
                     Rect{cx, cy + img->size().height + 3, kCellW - 8, 20}, tail);
    }
    return sheet;
}

} // namespace orvtest
