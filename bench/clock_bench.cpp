// The clock's hot paths: one boundary fire (the guard's check, the lateness
// record, an empty redraw and the re-arm of the wall timer; target under
// 20 µs), the plain text of the default format (the redraw key; target
// under 5 µs), its bar text with the glyph drawn at scale 2 (target under
// 1 ms) and one month grid (target under 100 µs).
#include <benchmark/benchmark.h>

#include "Orvelline/clock/BoundaryTicker.hpp"
#include "Orvelline/clock/ClockFormat.hpp"
#include "Orvelline/clock/LaunchPriority.hpp"
#include "Orvelline/clock/MonthGrid.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Context.hpp"

using namespace orv;

namespace {

void BM_BoundaryFire(benchmark::State& state) {
    benchScratchMac("clock");
    LaunchPriority::clearForTheRunningApp(false);
    auto ticker = BoundaryTicker::make("clock", [] { return 60.0; }, [] {});
    ticker->arm();
    for (auto _ : state) ticker->tick();
    ticker->stop();
}
BENCHMARK(BM_BoundaryFire)->Unit(benchmark::kMicrosecond);

void BM_PlainText(benchmark::State& state) {
    const platform::intl::Calendar cal("America/New_York", "en_US");
    const ClockFormat fmt = ClockFormat::kelvaroDefault();
    double t = *cal.date(2026, 7, 26, 11, 54);
    for (auto _ : state) {
        auto text = fmt.plainText(t, cal);
        benchmark::DoNotOptimize(text);
        t += 60;
    }
}
BENCHMARK(BM_PlainText)->Unit(benchmark::kMicrosecond);

void BM_BarTextDrawn(benchmark::State& state) {
    const platform::intl::Calendar cal("America/New_York", "en_US");
    const ClockFormat fmt = ClockFormat::kelvaroDefault();
    const double t = *cal.date(2026, 7, 26, 11, 54);
    for (auto _ : state) {
        const auto bar = fmt.attributedText(t, cal);
        auto bitmap = platform::Bitmap::make({160, 24}, 2);
        platform::Context ctx(*bitmap);
        ctx.drawText(bar, platform::Point{4, 18});
        benchmark::DoNotOptimize(bitmap);
    }
}
BENCHMARK(BM_BarTextDrawn)->Unit(benchmark::kMicrosecond);

void BM_MonthGridBuild(benchmark::State& state) {
    int month = 0;
    for (auto _ : state) {
        auto grid = MonthGrid::build(2026, 1 + month++ % 12, 2);
        benchmark::DoNotOptimize(grid);
    }
}
BENCHMARK(BM_MonthGridBuild)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
