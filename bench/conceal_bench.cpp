// macOS 27 planning on a crowded bar: 60 items over 40 apps. Targets: the
// concealed set and the allowlist under 200 us; one button-side planning
// step (the moves around the button, near the camera housing) under 1 ms.
#include <benchmark/benchmark.h>

#include "Orvelline/conceal27/ButtonSide27.hpp"
#include "Orvelline/conceal27/ConcealPlan27.hpp"

namespace {

using namespace orv;

struct Bar {
    ConcealPlan27::Rows rows;
    ConcealPlan27::BundleSet running;
    std::vector<ButtonSide27::Icon> icons;

    Bar() {
        const PlanSide sides[] = {PlanSide::keep, PlanSide::hide, PlanSide::alwaysHide, PlanSide::unknown};
        double x = 1450;
        for (int i = 0; i < 60; ++i) {
            const int app = i % 40;
            const std::string bundle = "com.bench.app" + std::to_string(app);
            const PlanSide side = sides[(app + i / 40) % 4];
            rows.push_back({bundle, side});
            running.insert(bundle);
            icons.push_back({bundle + '\x01' + "item" + std::to_string(i), "App " + std::to_string(i), bundle, x, 24,
                             side, false});
            x -= 36;
        }
    }
};

void BM_ConcealedSetAndAllowlist(benchmark::State& state) {
    Bar bar;
    for (auto _ : state) {
        auto target = ConcealPlan27::concealed(bar.rows, RevealLevel27::allHidden, {"com.zentrova.orvelline"});
        auto allow = ConcealPlan27::allowlist(target, bar.running, "com.zentrova.orvelline");
        benchmark::DoNotOptimize(allow);
    }
}
BENCHMARK(BM_ConcealedSetAndAllowlist)->Unit(benchmark::kMicrosecond);

void BM_ButtonSidePlanningStep(benchmark::State& state) {
    Bar bar;
    for (auto _ : state) {
        auto moves = ButtonSide27::moves(bar.icons, 1000, 988, 848);
        benchmark::DoNotOptimize(moves);
    }
}
BENCHMARK(BM_ButtonSidePlanningStep)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
