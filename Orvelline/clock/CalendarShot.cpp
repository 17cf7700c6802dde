#include "Orvelline/clock/CalendarShot.hpp"

#include <cmath>
#include <cstdio>
#include <memory>
#include <unordered_set>

#include "Orvelline/clock/MonthGrid.hpp"
#include "Orvelline/clock/MonthGridView.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/ui/View.hpp"

namespace orv::CalendarShot {
namespace {

using platform::Appearance;
using platform::ui::View;

struct ShotRun {
    std::string folder;
    int failures = 0;

    void line(bool ok, const std::string& text) {
        std::printf("%s %s\n", ok ? "PASS" : "FAIL", text.c_str());
        if (!ok) ++failures;
    }

    // The picture reaches its file before its arrow line is printed.
    void write(const platform::Bitmap& bitmap, const std::string& name) {
        const std::string path = folder + "/calendar-" + name + ".png";
        const auto png = bitmap.pngData();
        if (!png) {
            line(false, name + ": could not encode " + path);
            return;
        }
        if (const auto written = platform::fs::writeSafe(path, *png, false); !written) {
            line(false, name + ": could not write " + path + " (" + written.error + ")");
            return;
        }
        std::printf("  -> %s\n", path.c_str());
    }
};

// The view on a plain ground of the appearance, the way a panel shows it.
std::shared_ptr<View> onGround(const std::shared_ptr<View>& content, const Appearance& look, bool dark) {
    auto container = std::make_shared<View>(content->bounds());
    container->layer().backgroundColor = platform::Color::white(dark ? 0.13 : 0.98, 1);
    container->setAppearance(look);
    content->setAppearance(look);
    content->setFrameOrigin({0, 0});
    container->addSubview(content);
    container->layoutSubtreeIfNeeded();
    content->setNeedsDisplay();
    return container;
}

std::string whole(double v) { return std::to_string(std::lround(v)); }

} // namespace

int distinctColors(const platform::Bitmap& bitmap) {
    const platform::PixelData px = bitmap.pixels();
    std::unordered_set<uint32_t> keys;
    for (int y = 0; y < px.height; y += 2)
        for (int x = 0; x < px.width; x += 2) {
            const auto c = px.at(x, y);
            keys.insert(uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]));
        }
    return int(keys.size());
}

int32_t run(const std::string& outDir) {
    ShotRun shot{outDir};
    // Made private when this run makes it; one that cannot be made shows
    // as each picture's write failing.
    if (!platform::fs::isDirectory(outDir)) (void)platform::fs::makeDirs(outDir, 0700);

    {
        auto empty = std::make_shared<View>(platform::Rect{0, 0, 240, 180});
        if (auto b = empty->renderBitmap()) {
            shot.line(distinctColors(*b) <= 4, "negative control: an empty view of grid size reads blank");
        } else {
            shot.line(false, "negative control rasterised");
        }
    }

    const struct Look {
        const char* name;
        Appearance appearance;
        bool dark;
    } looks[] = {{"light", Appearance::aqua(), false}, {"dark", Appearance::darkAqua(), true}};

    for (const Look& look : looks)
        for (bool weekNumbers : {false, true}) {
            auto grid = std::make_shared<MonthGridView>(MonthGrid::build(fixtureYear, fixtureMonth, 1), weekNumbers, 1);
            grid->todayOverride = MonthGridView::Day{fixtureYear, fixtureMonth, fixtureDay};
            auto container = onGround(grid, look.appearance, look.dark);
            const std::string name = std::string(look.name) + (weekNumbers ? "-weeknums" : "");
            const auto bitmap = container->renderBitmap();
            if (!bitmap) {
                shot.line(false, name + ": rasterised");
                continue;
            }
            const int n = distinctColors(*bitmap);
            const platform::Size size = container->frame().size;
            shot.line(n >= 12, name + ": draws real content (" + std::to_string(n) + " colors, " + whole(size.width) +
                                   "x" + whole(size.height) + "pt)");
            shot.write(*bitmap, name);
        }

    for (const Look& look : looks)
        for (bool browsing : {false, true}) {
            auto header = Panel::monthHeader("August 2026", Panel::width, browsing, [] {}, [] {}, [] {});
            auto container = onGround(header, look.appearance, look.dark);
            const std::string name = std::string("header-") + look.name + (browsing ? "-browsing" : "");
            const auto bitmap = container->renderBitmap();
            if (!bitmap) {
                shot.line(false, name + ": rasterised");
                continue;
            }
            const int n = distinctColors(*bitmap);
            shot.line(n >= 8, name + ": draws real content (" + std::to_string(n) + " colors)");
            shot.write(*bitmap, name);
        }

    std::printf("\n%s\n", shot.failures == 0 ? "ALL SHOTS RENDERED"
                                             : (std::to_string(shot.failures) + " FAILURE(S)").c_str());
    std::fflush(stdout);
    return shot.failures == 0 ? 0 : 1;
}

} // namespace orv::CalendarShot
