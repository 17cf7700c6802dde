#include "Orvelline/curtain/StyleSheets.hpp"

#include <cstdio>

#include "Orvelline/curtain/SeparatorStyle.hpp"
#include "Orvelline/curtain/ToggleStyle.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv {

using platform::AttributedString;
using platform::Color;
using platform::Context;
using platform::Font;
using platform::FontWeight;
using platform::Image;
using platform::Point;
using platform::Rect;

namespace {

void text(Context& ctx, const std::string& s, Point at, const Font& font, const Color& color) {
    platform::TextAttributes attributes;
    attributes.font = font;
    attributes.color = color;
    ctx.drawText(AttributedString(s, attributes), at);
}

// Encodes the sheet and writes it through the safe writer. A sheet that was
// not written is never reported as written.
int writeSheet(const Image& sheet, const std::string& path, const std::string& what) {
    platform::assertMain("StyleSheets::write");
    auto bitmap = sheet.rasterize(platform::Bitmap::defaultScale);
    if (!bitmap) return 1;
    auto png = bitmap->pngData();
    if (!png) return 1;
    std::string error;
    const std::string folder = platform::fs::dirName(path);
    if (path.empty()) {
        error = "no path was given";
    } else if (!platform::fs::isDirectory(folder)) {
        error = "the folder " + folder + " does not exist";
    } else if (auto written = platform::fs::writeSafe(path, *png, false); !written) {
        error = written.error;
    }
    if (!error.empty()) {
        std::fprintf(stderr, "The %s was not written to %s: %s.\n", what.c_str(), path.c_str(), error.c_str());
        return 1;
    }
    std::printf("%s -> %s\n", what.c_str(), path.c_str());
    std::fflush(stdout);
    return 0;
}

} // namespace

namespace SeparatorSheet {

Image image() {
    constexpr double kWidth = 570, kHeight = 1314;
    constexpr double kLabelColumn = 170, kBarColumn = 200, kRowPitch = 98, kScale = 4;
    return *Image::withHandler({kWidth, kHeight}, false, [=](Context& ctx, const Rect&) {
        ctx.setFillColor(Color::whiteColor());
        ctx.fillRect({0, 0, kLabelColumn, kHeight});
        ctx.setFillColor(Color::white(0.93));
        ctx.fillRect({kLabelColumn, 0, kBarColumn, kHeight});
        ctx.setFillColor(Color::white(0.13));
        ctx.fillRect({kLabelColumn + kBarColumn, 0, kBarColumn, kHeight});

        const double header = kHeight - 26;
        text(ctx, "Style", {14, header}, Font::system(12, FontWeight::Medium), Color::black());
        text(ctx, "light bar   \u00b7   main, always-hidden", {184, header}, Font::system(11, FontWeight::Medium),
             Color::white(0.3));
        text(ctx, "dark bar", {384, header}, Font::system(11, FontWeight::Medium), Color::white(0.8));

        const auto& styles = SeparatorStyle::all();
        for (size_t i = 0; i < styles.size(); ++i) {
            const SeparatorStyle& style = styles[i];
            const double top = kHeight - 40 - kRowPitch * double(i);
            text(ctx, style.name, {14, top - 42}, Font::system(13, FontWeight::Medium), Color::black());
            for (int column = 0; column < 2; ++column) {
                const double left = kLabelColumn + kBarColumn * column;
                const Color ink = Color::white(column == 0 ? 0.15 : 0.95);
                for (bool alwaysHidden : {false, true}) {
                    Context::Saved saved(ctx);
                    ctx.translate(left + (alwaysHidden ? 120 : 40), top - 72);
                    ctx.scale(kScale, kScale);
                    SeparatorStyle::draw(ctx, style, {0, 0, style.width, SeparatorStyle::height}, alwaysHidden, ink);
                }
            }
        }
        return true;
    });
}

std::string defaultPath() { return platform::fs::tempDir() + "separators.png"; }

int write(const std::string& path) { return writeSheet(image(), path, "separator sheet"); }

} // namespace SeparatorSheet

namespace ChevronSheet {

Image image() {
    constexpr double kWidth = 780, kRow = 46;
    const auto& styles = ToggleStyle::all();
    const double height = kRow * double(styles.size()) + 44;
    return *Image::withHandler({kWidth, height}, true, [=](Context& ctx, const Rect& bounds) {
        ctx.setFillColor(Color::whiteColor());
        ctx.fillRect(bounds);

        const Font bold = Font::system(10, FontWeight::Bold);
        const Color darkGrey = Color::white(1.0 / 3);
        text(ctx, "STYLE", {16, 16}, bold, darkGrey);
        text(ctx, "SHUT (click to reveal)", {250, 16}, bold, darkGrey);
        text(ctx, "OPEN (click to hide)", {420, 16}, bold, darkGrey);
        text(ctx, "ON A DARK BAR", {600, 16}, bold, darkGrey);

        for (size_t i = 0; i < styles.size(); ++i) {
            const ToggleStyle& style = styles[i];
            const double y = 40 + kRow * double(i);
            text(ctx, style.name, {16, y + 12}, Font::system(13), Color::black());

            for (bool shut : {true, false}) {
                auto img = style.image(shut);
                if (!img) continue;
                const double w = img->size().width, h = img->size().height;
                Context::Saved saved(ctx);
                ctx.setColor(Color::black());
                ctx.drawImage(*img, {shut ? 280.0 : 450.0, y + 14 - h / 2, w, h});
            }

            ctx.setFillColor(Color::white(0.16));
            ctx.fillRect({592, y - 4, 172, 42});
            if (auto shutImage = style.image(true)) {
                const double w = shutImage->size().width, h = shutImage->size().height;
                ctx.drawImage(inkedCopy(*shutImage, Color::whiteColor()), {660, y + 14 - h / 2, w, h});
            }

            ctx.setFillColor(Color::white(0.9));
            ctx.fillRect({16, y + 38, kWidth - 32, 1});
        }
        return true;
    });
}

std::string defaultPath() { return platform::fs::tempDir() + "chevrons.png"; }

int write(const std::string& path) { return writeSheet(image(), path, "chevron sheet"); }

} // namespace ChevronSheet

} // namespace orv
