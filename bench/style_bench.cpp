// Drawing every divider style (main and always-hidden) and every toggle style
// (shut and open, stages 1 and 2) once, at the backing scale: what the
// settings pickers and the style self test pay for a full catalogue.
#include <benchmark/benchmark.h>

#include "Orvelline/curtain/SeparatorStyle.hpp"
#include "Orvelline/curtain/StyleSheets.hpp"
#include "Orvelline/curtain/ToggleStyle.hpp"

using namespace orv;

namespace {

void BM_EveryStyleOnce(benchmark::State& state) {
    const auto automatic = SeparatorStyle::swatches().front();
    for (auto _ : state) {
        size_t pixels = 0;
        for (const auto& s : SeparatorStyle::all())
            for (bool hidden : {false, true}) pixels += s.image(hidden, "d", automatic).tiffRepresentation().rgba.size();
        for (const auto& t : ToggleStyle::all())
            for (bool shut : {true, false})
                for (int stage : {1, 2})
                    if (auto img = t.image(shut, stage, automatic)) pixels += img->tiffRepresentation().rgba.size();
        benchmark::DoNotOptimize(pixels);
    }
}
BENCHMARK(BM_EveryStyleOnce)->Unit(benchmark::kMillisecond);

// The two contact sheets drawn (not encoded or written).
void BM_ContactSheets(benchmark::State& state) {
    for (auto _ : state) {
        auto a = SeparatorSheet::image().rasterize();
        auto b = ChevronSheet::image().rasterize();
        benchmark::DoNotOptimize(a->pixelWidth() + b->pixelWidth());
    }
}
BENCHMARK(BM_ContactSheets)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
