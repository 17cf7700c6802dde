// The weather's hot paths: the overflow note with an unchanged verdict (it
// runs after every census walk; target under 5 µs) and sunrise and sunset
// for one place and day (target under 50 µs).
#include <benchmark/benchmark.h>

#include "Orvelline/weather/SunTimes.hpp"
#include "Orvelline/weather/WeatherOverflow.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/intl/Calendar.hpp"

using namespace orv;

namespace {

const std::vector<std::string>& walk() {
    static const std::vector<std::string> w{"orvelline.logo", "orvelline.clock", "orvelline.weather",
                                            "orvelline.battery"};
    return w;
}

// The census's call as it stands: the weather item's switches read.
void BM_OverflowNote(benchmark::State& state) {
    benchScratchMac("weather");
    WeatherOverflow::note(walk());
    for (auto _ : state) WeatherOverflow::note(walk());
}
BENCHMARK(BM_OverflowNote)->Unit(benchmark::kMicrosecond);

// The verdict itself, with the weather running and on the bar.
void BM_OverflowNoteUnchanged(benchmark::State& state) {
    benchScratchMac("weather");
    WeatherOverflow::noteWith(walk(), true);
    for (auto _ : state) WeatherOverflow::noteWith(walk(), true);
}
BENCHMARK(BM_OverflowNoteUnchanged)->Unit(benchmark::kMicrosecond);

void BM_SunTimes(benchmark::State& state) {
    double t = *platform::intl::Calendar("America/New_York").date(2025, 6, 21, 12);
    for (auto _ : state) {
        auto times = SunTimes::compute(40.7128, -74.006, t, "America/New_York");
        benchmark::DoNotOptimize(times);
        t += 86400;
    }
}
BENCHMARK(BM_SunTimes)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
