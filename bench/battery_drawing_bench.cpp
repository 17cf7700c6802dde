// What drawing the battery item costs the main thread: ordering the shipped
// designs by their bar width (under 1 ms, nine widths measured afresh), the
// drawn glyph charging at 25 by 12 into a bitmap at scale 2 (under 0.2 ms), a
// text's ink bounds on first measure (under 1 ms) and from the cache (under
// 1 µs), and each layout's picture into a bitmap at scale 2 (under 0.5 ms).
#include <benchmark/benchmark.h>

#include "Orvelline/battery/BatteryItemImages.hpp"
#include "Orvelline/battery/BatteryPresets.hpp"
#include "bench/BenchSupport.hpp"

namespace {

using namespace orv;

void BM_PresetsByWidth(benchmark::State& state) {
    benchScratchMac("battery-drawing");
    for (auto _ : state) benchmark::DoNotOptimize(BatteryPresets::byWidth());
}
BENCHMARK(BM_PresetsByWidth)->Unit(benchmark::kMicrosecond);

void BM_ChargingGlyph(benchmark::State& state) {
    benchScratchMac("battery-drawing");
    for (auto _ : state)
        benchmark::DoNotOptimize(BatteryLook::fillGlyph(25, true, false, {25, 12}).rasterize(2));
}
BENCHMARK(BM_ChargingGlyph)->Unit(benchmark::kMicrosecond);

void BM_InkBounds(benchmark::State& state) {
    benchScratchMac("battery-drawing");
    const platform::Font font = platform::Font::system(9, platform::FontWeight::Semibold);
    const bool first = state.range(0) != 0;
    int n = 0;
    (void)BatteryLook::textInkBounds("76%", font);
    for (auto _ : state) {
        // A text never asked before is scanned; "76%" comes from the cache.
        const std::string text = first ? std::to_string(++n) + "%" : "76%";
        benchmark::DoNotOptimize(BatteryLook::textInkBounds(text, font));
    }
    state.SetLabel(first ? "first measure" : "cached");
}
BENCHMARK(BM_InkBounds)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_ItemImage(benchmark::State& state) {
    benchScratchMac("battery-drawing");
    const BatteryLook::Layout layout = BatteryLook::allLayouts[size_t(state.range(0))];
    for (auto _ : state)
        benchmark::DoNotOptimize(BatteryLook::itemImage(layout, 39, false, false, "39%", "BAT").rasterize(2));
    state.SetLabel(std::string(BatteryLook::rawValue(layout)));
}
BENCHMARK(BM_ItemImage)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
