#include "Orvelline/clock/ClockPanelShot.hpp"

#include <cmath>
#include <cstdio>
#include <memory>

#include "Orvelline/clock/CalendarShot.hpp"
#include "Orvelline/clock/ClockPanelView.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/panels/PanelBackdrop.hpp"
#include "Orvelline/panels/PanelsSelfTest.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/fs/Fs.hpp"

namespace orv::ClockPanelShot {

int32_t run(const std::string& outDir) {
    std::string folderProblem;
    if (!platform::fs::isDirectory(outDir))
        if (!platform::fs::makeDirs(outDir, 0700))
            folderProblem = "the folder " + outDir + " could not be made";
    // The settings controls need a receiver; the panel asks for no access.
    auto target = std::make_shared<int>(0);
    const PanelSelector noop = [](const std::shared_ptr<void>&, platform::ui::View&) {};

    int failures = 0;
    auto fail = [&failures](const std::string& text) {
        std::printf("FAIL %s\n", text.c_str());
        ++failures;
    };
    for (const auto& mode : PanelBackdrop::modes()) {
        const std::string name = mode.name;
        const auto panel = std::make_shared<ClockPanelView>(Panel::width, target, noop);
        auto backdrop = PanelBackdrop::host(panel, mode);
        platform::text::EllipsisRecord drawnCut;
        const auto bitmap = backdrop->renderBitmap();
        if (!bitmap) {
            fail(name + ": rasterised");
            continue;
        }
        const int colors = CalendarShot::distinctColors(*bitmap);
        const platform::Size size = backdrop->frame().size;
        const std::string line = name + ": draws real content (" + std::to_string(colors) + " colors, " +
                                 std::to_string(std::lround(size.width)) + "x" +
                                 std::to_string(std::lround(size.height)) + "pt)";
        if (colors >= minColors) std::printf("PASS %s\n", line.c_str());
        else fail(line);
        const auto verdict = [&fail](const std::string& m, bool ok) {
            if (ok) std::printf("PASS %s\n", m.c_str());
            else fail(m);
        };
        PanelsSelfTest::probes::checkNothingCut(*panel, name, verdict);
        PanelsSelfTest::probes::checkNothingDrawnCut(*panel, name, drawnCut.texts(), verdict);
        const std::string path = outDir + "/clock-panel-" + name + ".png";
        if (!folderProblem.empty()) {
            fail(name + ": not written (" + folderProblem + ")");
            continue;
        }
        const auto png = bitmap->pngData();
        if (!png) {
            fail(name + ": not written (the picture could not be encoded)");
            continue;
        }
        if (const auto written = platform::fs::writeSafe(path, *png, false); !written) {
            fail(name + ": not written (" + written.error + ")");
            continue;
        }
        std::printf("  -> %s\n", path.c_str());
    }
    std::printf("\n%s\n", failures == 0 ? "ALL SHOTS RENDERED" : (std::to_string(failures) + " FAILURE(S)").c_str());
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

} // namespace orv::ClockPanelShot
