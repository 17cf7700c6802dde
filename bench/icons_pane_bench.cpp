// The Menu Bar Items pane on a 60-item bar, built into the open Settings
// window. IconsPaneFirstFrame: the pane built, editor included, and the
// window's first frame drawn (target under 60 ms); the bar's reading is
// taken once beforehand and handed to the pane through its "bucketSnapshot"
// probe, so the census walk (measured in bench_census_bench) is left out,
// and shaped text is forgotten before each build, as on the pane's first
// showing. IconsPaneAfterStylePick: a "Divider style" pick from the pop-up
// (the store, the report and the pane rendered again) to the next frame
// (target under 40 ms). IconsPaneProbes: the probes' share of one build with
// every live reader's cache warm (target under 5 ms): a build whose probes
// run once each, less the same build with every probe answered from the
// freeze (manual time). Run by hand in the Release build.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/kit/MenuKitPopUp.hpp"
#include "Orvelline/settings/OrvellineDefaults.hpp"
#include "Orvelline/settings/PaneEnvironment.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

using namespace orv;
using Pane = SettingsWindowController::Pane;
using MKPopUp = MenuKitBridge::MKPopUp;

namespace {

const BucketModel::Snapshot& setUp() {
    static BucketModel::Snapshot snap;
    static bool done = false;
    if (done) return snap;
    done = true;
    benchScratchMac("icons-pane");
    SUPPORT_DIR = platform::fs::tempDir() + "orv-icons-pane-bench-support";
    platform::fs::makeDirs(SUPPORT_DIR, 0700);
    OrvellineDefaults::registerAtlas();
    benchCrowdBar("iconspane", 60, [](int k) {
        platform::ws::ItemSpec s;
        s.description = "Bench " + std::to_string(k);
        s.content = 16;
        return s;
    });
    snap = BucketModel::snapshot(); // the one census walk, outside every timing
    if (snap.tiles.size() < 60) {
        std::fprintf(stderr, "setup failed: %zu tiles, not 60\n", snap.tiles.size());
        std::exit(1);
    }
    // The window open on the pane; the process's own first use (fonts, the
    // simulated Mac's state) is not the pane's.
    SettingsWindowController::shared().show(Pane::icons);
    return snap;
}

// Work the editor handed off the main thread lands before the next build.
void land() {
    Census::waitForWalks();
    platform::Clock::advance(0);
}

// The pane rendered once inside a freeze with the reading handed in.
template <class Body> void withReading(const BucketModel::Snapshot& snap, Body body) {
    PaneEnvironment::beginFreeze();
    PaneEnvironment::inject("bucketSnapshot", snap);
    body();
    land();
    PaneEnvironment::endFreeze();
}

void BM_IconsPaneFirstFrame(benchmark::State& state) {
    const auto& snap = setUp();
    auto& controller = SettingsWindowController::shared();
    for (auto _ : state) {
        state.PauseTiming();
        platform::text::forgetMeasurements();
        state.ResumeTiming();
        withReading(snap, [&] {
            controller.renderPane();
            benchmark::DoNotOptimize(controller.window->renderBitmap());
            state.PauseTiming();
        });
        state.ResumeTiming();
    }
    state.counters["tiles"] = double(snap.tiles.size());
}
BENCHMARK(BM_IconsPaneFirstFrame)->Unit(benchmark::kMillisecond);

MKPopUp* dividerStylePopUp(platform::ui::View& root) {
    for (const auto& sub : root.subviews()) {
        if (auto* p = dynamic_cast<MKPopUp*>(sub.get()); p && p->model->label == "Divider style") return p;
        if (auto* p = dividerStylePopUp(*sub)) return p;
    }
    return nullptr;
}

void BM_IconsPaneAfterStylePick(benchmark::State& state) {
    const auto& snap = setUp();
    auto& controller = SettingsWindowController::shared();
    const char* styles[] = {"Fermata", "Bar line"};
    int n = 0;
    for (auto _ : state) {
        withReading(snap, [&] {
            state.PauseTiming();
            controller.renderPane();
            auto* popUp = dividerStylePopUp(*controller.container);
            if (!popUp) std::abort();
            popUp->selectItem(styles[n++ % 2]);
            state.ResumeTiming();
            popUp->action(*popUp);
            benchmark::DoNotOptimize(controller.window->renderBitmap());
            state.PauseTiming();
        });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_IconsPaneAfterStylePick)->Unit(benchmark::kMillisecond);

void BM_IconsPaneProbes(benchmark::State& state) {
    setUp();
    auto& controller = SettingsWindowController::shared();
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        PaneEnvironment::beginFreeze();
        const auto t0 = clock::now();
        controller.renderPane(); // each probe runs once and is kept
        const auto t1 = clock::now();
        land();
        const auto t2 = clock::now();
        controller.renderPane(); // every probe answered from the freeze
        const auto t3 = clock::now();
        land();
        PaneEnvironment::endFreeze();
        const double share = std::chrono::duration<double>((t1 - t0) - (t3 - t2)).count();
        state.SetIterationTime(share > 0 ? share : 0);
    }
}
BENCHMARK(BM_IconsPaneProbes)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
