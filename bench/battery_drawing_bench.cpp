// What drawing the battery item costs the main thread: ordering the shipped
// designs by their bar width (under 1 ms, nine widths measured afresh), the
// drawn glyph charging at 25 by 12 into a bitmap at scale 2 (under 0.2 ms), a
// text's ink bounds on first measure (under 1 ms) and from the cache (under
// 1 µs), each layout's picture into a bitmap at scale 2 (under 0.5 ms), and
// one refresh of the item for a Mac and two accessories drawn at scale 2
// (column under 2 ms, across under 1 ms).
#include <benchmark/benchmark.h>

#include "Orvelline/battery/BatteryComposition.hpp"
#include "Orvelline/battery/BatteryItemImages.hpp"
#include "Orvelline/battery/BatteryPresets.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/defaults/Defaults.hpp"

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

void BM_Compose(benchmark::State& state) {
    benchScratchMac("battery-drawing");
    const bool column = state.range(0) == 0;
    platform::Defaults::setArgumentDomain({{"batteryLayout", platform::Value(column ? "column" : "inline")}});
    BTDevice pods, mouse;
    pods.name = "AirPods Pro";
    pods.left = 80;
    pods.right = 82;
    mouse.name = "Magic Mouse";
    mouse.main = 40;
    const MacBattery mac{.percent = 72, .isCharging = true, .isPluggedIn = true, .minutesToFull = 30};
    for (auto _ : state) {
        const BatteryComposed c = BatteryItem::compose(mac, {pods, mouse});
        benchmark::DoNotOptimize(c.image ? c.image->rasterize(2) : std::nullopt);
    }
    state.SetLabel(column ? "column" : "inline");
}
BENCHMARK(BM_Compose)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
