// orv-appicon PATH: writes the bundle's icon, the product's mark in the
// brand's gold on a dark rounded square, 512 pixels square, to PATH.
#include <cstdio>

#include "Orvelline/foundation/OrvellineMark.hpp"
#include "platform/graphics/Context.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: orv-appicon <png path>\n", stderr);
        return 64;
    }
    const auto icon = platform::Image::withHandler({256, 256}, true, [](platform::Context& ctx, const platform::Rect& r) {
        // The margin and corner of a Mac app icon on its 1024 grid.
        const double k = r.width() / 1024;
        const platform::Rect body{r.minX() + 100 * k, r.minY() + 100 * k, 824 * k, 824 * k};
        ctx.setFillColor(platform::Color::srgb(0.086, 0.078, 0.059));
        ctx.fill(platform::Path::roundedRect(body, 185 * k));
        const double side = body.width() * 0.78;
        orv::drawOrvellineMark(ctx, {body.midX() - side / 2, body.midY() - side / 2, side, side},
                               platform::Color::srgb(0.847, 0.737, 0.549), false, false);
        return true;
    });
    const auto bitmap = icon ? icon->rasterize(2) : std::nullopt;
    if (!bitmap) {
        std::fputs("orv-appicon: the icon could not be drawn\n", stderr);
        return 1;
    }
    if (const auto written = bitmap->writePNG(argv[1]); !written.ok) {
        std::fprintf(stderr, "orv-appicon: could not write %s: %s\n", argv[1], written.error.c_str());
        return 1;
    }
    return 0;
}
