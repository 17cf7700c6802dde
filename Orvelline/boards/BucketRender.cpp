#include "Orvelline/boards/BucketRender.hpp"

#include <cstdio>
#include <memory>

#include "Orvelline/barstate/SettingsKit.hpp"
#include "Orvelline/boards/BucketController.hpp"
#include "Orvelline/foundation/ChromeHost.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Box.hpp"

namespace orv::BucketRender {

namespace {

using platform::Rect;

struct Pass {
    const char* name;
    platform::Appearance appearance;
    platform::Color ground;
};

int colours(const std::optional<platform::Bitmap>& bitmap) {
    return bitmap ? SettingsKit::distinctColors(*bitmap) : 0;
}

void line(bool pass, const std::string& text) { std::printf("%s %s\n", pass ? "PASS" : "FAIL", text.c_str()); }

} // namespace

std::string defaultFolder() { return platform::fs::tempDir() + "orvelline-bucket"; }

std::vector<BucketTile> fixtures() {
    struct Row {
        const char* name;
        PlanSide side;
        bool settled, justArrived;
    };
    static const Row rows[] = {
        {"Sample One", PlanSide::keep, true, false},  {"Sample Two", PlanSide::keep, true, false},
        {"Sample Three", PlanSide::keep, true, false}, {"Sample Four", PlanSide::keep, true, false},
        {"Sample Five", PlanSide::hide, true, false},  {"Sample Six", PlanSide::hide, true, false},
        {"Sample Seven", PlanSide::hide, false, false}, {"Sample Eight", PlanSide::keep, false, true},
    };
    std::vector<BucketTile> tiles;
    for (int i = 0; i < 8; ++i) {
        const Row& r = rows[i];
        PlacedItem item("com.zentrova.orvelline.fixture" + std::to_string(i), r.name, r.name, "", 100 + 40.0 * i, 0, 0,
                        false, true);
        tiles.emplace_back(std::move(item), r.side, r.settled, true, r.justArrived, r.side);
    }
    return tiles;
}

int run(const std::string& folder) {
    int failures = 0;
    // A folder that cannot be made shows as the writes below failing.
    (void)platform::fs::makeDirs(folder);

    {
        auto empty = std::make_shared<platform::ui::View>(Rect(0, 0, 560, 400));
        const int n = colours(SettingsKit::capture(*empty, true));
        const bool ok = n <= 4;
        failures += ok ? 0 : 1;
        line(ok, "negative control: an empty view captures as blank (" + std::to_string(n) + " colors)");
    }

    auto& board = BucketController::shared();
    board.setModelForRender(fixtures());
    const Pass passes[] = {
        {"light", platform::Appearance::aqua(), platform::Color::srgb(0.85, 0.85, 0.87, 1)},
        {"dark", platform::Appearance::darkAqua(), platform::Color::srgb(0.24, 0.24, 0.26, 1)},
    };
    for (const Pass& pass : passes) {
        platform::ui::Application::shared().setAppearance(pass.appearance);
        auto content = board.buildContent(560);
        const double h = content->frame().height();
        auto host = std::make_shared<ChromeHost>(Rect(0, 0, 560, h));
        host->setCaretX(std::nullopt);
        host->setContent(content);
        auto canvas = std::make_shared<platform::ui::View>(Rect(0, 0, 608, h + 48));
        canvas->setAppearance(pass.appearance);
        auto ground = std::make_shared<platform::ui::Box>(canvas->bounds(), platform::ui::BoxType::Custom);
        ground->setTitle("");
        ground->fillColor = pass.ground;
        ground->borderWidth = 0;
        canvas->addSubview(ground);
        host->setFrameOrigin({24, 24});
        canvas->addSubview(host);

        const auto bitmap = SettingsKit::capture(*canvas, true);
        const int n = colours(bitmap);
        const bool ok = n > 4;
        failures += ok ? 0 : 1;
        line(ok, std::string(pass.name) + ": the panel drew (" + std::to_string(n) + " colors)");

        const auto png = bitmap ? bitmap->pngData() : std::nullopt;
        if (!png) continue;
        const std::string path = folder + "/bucket-" + pass.name + ".png";
        // Unlike the colour count, a picture that did not reach its file is a failure.
        if (const auto written = platform::fs::writeSafe(path, *png, false); !written) {
            ++failures;
            line(false, std::string(pass.name) + ": could not write " + path + " (" + written.error + ")");
        }
    }

    std::printf("\n");
    if (failures == 0)
        std::printf("ALL RENDERS PASSED\n");
    else
        std::printf("%d FAILURE(S)\n", failures);
    return failures == 0 ? 0 : 1;
}

} // namespace orv::BucketRender
