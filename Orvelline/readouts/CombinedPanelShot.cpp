#include "Orvelline/readouts/CombinedPanelShot.hpp"

#include <cstdio>

#include "Orvelline/foundation/CheckList.hpp"
#include "Orvelline/panels/PanelsSelfTest.hpp"
#include "Orvelline/readouts/CombinedPanelVariants.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::CombinedPanelShot {
namespace {

// The panel's pixels, laid out and drawn as a person's first frame.
std::optional<platform::Bitmap> drawn(platform::ui::View& view) {
    view.layoutSubtreeIfNeeded();
    view.setNeedsDisplay();
    return view.renderBitmap();
}

std::string whole(double v) { return std::to_string(long(v)); }

} // namespace

int32_t run(const std::string& outDir) {
    CheckList c;
    // The process draws in the system's appearance, as a person's panel would.
    const bool dark = platform::ws::WindowServer::shared().appearance() == "dark";
    platform::Appearance::setApplicationDefault(dark ? platform::Appearance::darkAqua() : platform::Appearance::aqua());
    const auto colors = [](const platform::Bitmap& b) { return PanelsSelfTest::probes::distinctColors(b); };
    // A folder the run cannot make shows as each file's FAIL line.
    std::string folderError;
    if (!platform::fs::isDirectory(outDir) && !platform::fs::makeDirs(outDir, 0700))
        folderError = "the folder could not be made";

    {
        platform::ui::View blank(platform::Rect(0, 0, CombinedPanelVariants::width, 400));
        if (const auto bitmap = drawn(blank))
            c.check("negative control: an empty view of panel size reads blank", colors(*bitmap) < 5);
        else
            c.check("negative control rasterised", false);
    }

    const CombinedPanelFixture sample;
    for (const auto& v : CombinedPanelVariants::all()) {
        const auto view = v.build(sample);
        const auto bitmap = drawn(*view);
        const std::string title = v.id + " " + v.name;
        if (!bitmap) {
            c.check(title + ": rasterised", false);
            continue;
        }
        const int n = colors(*bitmap);
        c.check(title + ": draws real content (" + std::to_string(n) + " colors, " + whole(view->frame().height()) +
                    "pt tall)",
                n >= 25);
        const std::string path = outDir + "/variant-" + v.id + ".png";
        const auto png = bitmap->pngData();
        if (!png) {
            c.check(path + " not written (the picture could not be encoded)", false);
            continue;
        }
        if (!folderError.empty()) {
            c.check(path + " not written (" + folderError + ")", false);
            continue;
        }
        if (const auto written = platform::fs::writeSafe(path, *png, false); !written) {
            c.check(path + " not written (" + written.error + ")", false);
            continue;
        }
        c.info("  -> " + path);
    }

    CombinedPanelFixture noWeather = sample;
    noWeather.hasWeather = false;
    const auto full = CombinedPanelVariants::stageCards(sample);
    const auto dropped = CombinedPanelVariants::stageCards(noWeather);
    if (const auto bitmap = drawn(*dropped)) {
        const int n = colors(*bitmap);
        c.check("no-weather panel still draws real content (" + std::to_string(n) + " colors)", n >= 20);
        const double shorter = dropped->frame().height(), taller = full->frame().height();
        c.check("and the dropped card actually shortens it (" + whole(shorter) + " vs " + whole(taller) + "pt)",
                taller - shorter > 60);
    } else {
        c.check("no-weather panel rasterised", false);
    }

    c.info("");
    c.info(c.failures() == 0 ? std::string("ALL SHOTS RENDERED") : std::to_string(c.failures()) + " FAILURE(S)");
    std::fflush(stdout);
    return c.failures() == 0 ? 0 : 1;
}

} // namespace orv::CombinedPanelShot
