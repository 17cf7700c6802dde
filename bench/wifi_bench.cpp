// The Wi-Fi item's hot paths: one reading of the simulated Mac's Wi-Fi
// client with its caches warm (every 5 s off the main thread; target under
// 100 us), and a scan of 60 sightings cut into the dropdown's lists (under
// 30 us).
#include <benchmark/benchmark.h>

#include "Orvelline/wifi/WiFiSections.hpp"
#include "Orvelline/wifi/WiFiSnapshot.hpp"
#include "bench/BenchSupport.hpp"

namespace {

void BM_WiFiSnapshotRead(benchmark::State& state) {
    benchScratchMac("wifi-read");
    (void)orv::WiFiSnapshot::read(); // warms the state file's cache
    for (auto _ : state) benchmark::DoNotOptimize(orv::WiFiSnapshot::read());
}
BENCHMARK(BM_WiFiSnapshotRead)->Unit(benchmark::kMicrosecond);

void BM_WiFiSectionsGroup(benchmark::State& state) {
    std::vector<orv::WiFiNetwork> sightings;
    for (int i = 0; i < 60; ++i)
        sightings.push_back({"Network " + std::to_string(i % 40), -40 - (i * 7) % 50, 1 + i % 3, i % 5 != 0, i % 11 == 0,
                             i % 6 == 0});
    sightings.push_back({"Test User\u2019s iPhone", -48, 2, true, false, false});
    const std::set<std::string> devices{"Test User\u2019s iPhone", "Test User\u2019s iPad"};
    for (auto _ : state)
        benchmark::DoNotOptimize(orv::WiFiSections::group(sightings, std::string("Network 3"), devices, {}));
}
BENCHMARK(BM_WiFiSectionsGroup)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
