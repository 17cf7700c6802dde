// The Arrangement pane for a 60-icon bar, built and drawn to its first frame
// (target under 40 ms): the bar's reading and pictures are handed in through
// frozen pane probes, so the census walk (measured in bench_simmac_bench)
// is left out.
#include <benchmark/benchmark.h>

#include "Orvelline/profiles/ClustersSelfTest.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "Orvelline/settings/PaneEnvironment.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

namespace {

orv::Personas::Inventory sixtyIcons() {
    orv::Personas::Inventory inv;
    inv.entries = orv::ClustersSelfTest::measured();
    const auto known = inv.entries;
    for (int i = 0; inv.entries.size() < 60; ++i) {
        orv::BarEntry e = known[size_t(i) % known.size()];
        e.key.append("#").append(std::to_string(i));
        if (i % 2) e.bundle = "com.bench.unknown" + std::to_string(i);
        e.ownReadout = false;
        inv.entries.push_back(std::move(e));
    }
    for (size_t i = 0; i < inv.entries.size(); i += 9) inv.keptBehind.insert(inv.entries[i].key);
    return inv;
}

// A square picture for every other icon; the rest draw their names.
std::map<std::string, platform::Image> pictures(const orv::Personas::Inventory& inv) {
    std::map<std::string, platform::Image> out;
    for (size_t i = 0; i < inv.entries.size(); i += 2) {
        auto bitmap = platform::Bitmap::make({18, 18}, 2);
        platform::Context ctx(*bitmap);
        ctx.setFillColor(platform::Color::srgb(0.1 * double(i % 10), 0.4, 0.6));
        ctx.fillRect({2, 2, 14, 14});
        out.emplace(inv.entries[i].key, platform::Image::fromBitmap(*bitmap));
    }
    return out;
}

// The pane built into a Settings-sized window (the pane area at the default
// size, 700 pt tall) and the window's first frame drawn at the backing scale;
// "drawn" 0 measures the build alone. Shaped text is forgotten before each
// build, as on the pane's first showing, unless "remembered" is 1 (a rebuild
// after a radio click, with the pane's texts shaped before).
void BM_ArrangementPaneFirstFrame(benchmark::State& state) {
    benchScratchMac("arrangement-pane");
    const auto inv = sixtyIcons();
    const auto images = pictures(inv);
    auto& controller = orv::SettingsWindowController::shared();
    const double width = orv::SettingsWindowController::defaultPaneWidth, visible = 700, tall = 4000;
    const auto showPane = [&](bool drawn) {
        orv::PaneEnvironment::beginFreeze();
        orv::PaneEnvironment::inject("personaInventory", std::optional<orv::Personas::Inventory>(inv));
        orv::PaneEnvironment::inject("personaImages", images);
        auto window = platform::ui::Window::make({0, 0, width, visible});
        auto host = std::make_shared<platform::ui::View>(platform::Rect{0, visible - tall, width, tall});
        window->contentView()->addSubview(host);
        controller.buildArrangement(*host);
        if (drawn) {
            auto frame = window->renderBitmap();
            benchmark::DoNotOptimize(frame->pixelWidth());
        }
        orv::PaneEnvironment::endFreeze();
    };
    // The process's own first use (fonts loaded, the simulated Mac's state
    // made) is not the pane's.
    showPane(true);
    for (auto _ : state) {
        if (!state.range(1)) {
            state.PauseTiming();
            platform::text::forgetMeasurements();
            state.ResumeTiming();
        }
        showPane(state.range(0) != 0);
    }
}
BENCHMARK(BM_ArrangementPaneFirstFrame)
    ->ArgNames({"drawn", "remembered"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
