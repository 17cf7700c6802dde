// The Wi-Fi item's hot paths: one reading of the simulated Mac's Wi-Fi
// client with its caches warm (every 5 s off the main thread; target under
// 100 us), a scan of 60 sightings cut into the dropdown's lists (under
// 30 us), the scanner's apply of 60 scanned objects (each time a scan lands,
// on the main thread; under 100 us) and the handling of a report of 10
// Instant Hotspot phones (under 50 us).
#include <benchmark/benchmark.h>

#include "Orvelline/wifi/InstantHotspot.hpp"
#include "Orvelline/wifi/WiFiScanner.hpp"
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

void BM_WiFiScannerApply(benchmark::State& state) {
    benchScratchMac("wifi-apply");
    std::vector<platform::wifi::ScannedNetwork> result;
    for (int i = 0; i < 60; ++i)
        result.push_back({"Network " + std::to_string(i % 40), -40 - (i * 7) % 50,
                          platform::wifi::Channel{1 + i % 3, 36, 1}, {i % 5 == 0 ? 0 : 4}});
    const auto scanner = std::make_shared<orv::WiFiScanner>();
    for (auto _ : state) {
        scanner->apply(result);
        benchmark::DoNotOptimize(scanner->networks.data());
    }
}
BENCHMARK(BM_WiFiScannerApply)->Unit(benchmark::kMicrosecond);

void BM_InstantHotspotReport(benchmark::State& state) {
    benchScratchMac("wifi-hotspot");
    namespace hs = platform::wifi::hotspot;
    std::map<std::string, hs::Object> report;
    for (int i = 0; i < 10; ++i) {
        const std::string id = "phone-" + std::to_string(i);
        report[id] = std::make_shared<const hs::DeviceObject>(
            std::map<std::string, hs::Value>{{"deviceIdentifier", id},
                                             {"deviceName", "Phone " + std::to_string(9 - i)},
                                             {"batteryLife", double(10 * i)},
                                             {"signalStrength", double(i % 4)}},
            "<SFRemoteHotspotDevice: network type: 5G, battery>");
    }
    const auto hotspot = std::make_shared<orv::InstantHotspot>();
    hotspot->take(report); // listed once; then every report holds the same phones
    for (auto _ : state) {
        hotspot->take(report);
        benchmark::DoNotOptimize(hotspot->devices.data());
    }
}
BENCHMARK(BM_InstantHotspotReport)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
