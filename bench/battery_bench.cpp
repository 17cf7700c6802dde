// The Mac battery reader against the simulated Mac's state files: power
// sources, time estimate, registry entry and Low Power Mode together (target
// under 0.5 ms; it runs off the main thread once a minute and on every power
// change, so the figure guards against re-reading a state file per key).
#include <benchmark/benchmark.h>

#include "Orvelline/battery/BatteryService.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/power/PowerSources.hpp"

namespace {

void BM_ReadMac(benchmark::State& state) {
    benchScratchMac("battery");
    if (!platform::power::setBattery(64, state.range(0) ? "charging" : "draining")) std::abort();
    for (auto _ : state) benchmark::DoNotOptimize(orv::BatteryService::readMac());
    state.SetLabel(state.range(0) ? "charging" : "draining");
}
BENCHMARK(BM_ReadMac)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
