// The drift watch's check over a 60-item bar with nothing changed, its census
// walk left out, and a row move's own logic (aiming over one census), its
// waits and drag left out. Run by hand in the Release build.
#include <benchmark/benchmark.h>

#include "BenchOwnItems.hpp"
#include "Orvelline/boards/DriftWatch.hpp"
#include "Orvelline/boards/RowMove.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"

using namespace orv;

namespace {

std::vector<BarItem> gCensus;
std::vector<BucketTile> gTiles;

void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    benchScratchMac("rowmove");
    SUPPORT_DIR = platform::fs::tempDir() + "orv-rowmove-bench-support";
    platform::fs::makeDirs(SUPPORT_DIR, 0700);
    benchCrowdBar("rowmove", 60, [](int k) {
        platform::ws::ItemSpec s;
        s.description = k == 0 ? "Bench main" : "Bench extra";
        s.content = 16;
        return s;
    });
    benchOwnDividerOnBar();

    gCensus = Census::menuBarItems();
    // Every bench app planned for the Main Stage, so each item is tracked.
    IconPlan plan;
    for (const auto& p : Census::placed(gCensus))
        if (!p.ours && !p.bundle.empty()) plan.show.push_back(p.bundle);
    if (!plan.save(false)) std::abort();
    gTiles = BucketModel::snapshot(gCensus).tiles;
}

void BM_DriftCheckNothingChanged(benchmark::State& state) {
    setUp();
    DriftWatch::checkWith(gCensus, "bench", platform::Clock::monotonicNanos()); // the baseline
    for (auto _ : state) DriftWatch::checkWith(gCensus, "bench", platform::Clock::monotonicNanos());
    state.counters["items"] = double(gCensus.size());
    state.counters["tracked"] = double(DriftWatch::lastSnapshot() ? DriftWatch::lastSnapshot()->size() : 0);
}
BENCHMARK(BM_DriftCheckNothingChanged)->Unit(benchmark::kMicrosecond);

void BM_RowMoveAim(benchmark::State& state) {
    setUp();
    const std::string identity = BucketModel::identity(gTiles.front().item);
    for (auto _ : state) benchmark::DoNotOptimize(RowMove::aim(identity, PlanSide::hide, 3, gTiles, gCensus));
}
BENCHMARK(BM_RowMoveAim)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
