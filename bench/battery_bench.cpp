// The Mac battery reader against the simulated Mac's state files: power
// sources, time estimate, registry entry and Low Power Mode together (target
// under 0.5 ms; it runs off the main thread once a minute and on every power
// change, so the figure guards against re-reading a state file per key).
// The system report's Bluetooth section of 20 devices read into devices
// (target under 1 ms), and the probe's cache path, a caller that finds a
// fresh cache (target under 50 µs).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "Orvelline/battery/BatteryService.hpp"
#include "Orvelline/battery/BluetoothProbe.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/power/PowerSources.hpp"
#include "platform/process/ToolTable.hpp"

namespace {

void BM_ReadMac(benchmark::State& state) {
    benchScratchMac("battery");
    if (!platform::power::setBattery(64, state.range(0) ? "charging" : "draining")) std::abort();
    for (auto _ : state) benchmark::DoNotOptimize(orv::BatteryService::readMac());
    state.SetLabel(state.range(0) ? "charging" : "draining");
}
BENCHMARK(BM_ReadMac)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

// Twenty connected devices: earbuds with a case, mice, keyboards, headsets.
std::string twentyDeviceReport() {
    nlohmann::json connected = nlohmann::json::array();
    for (int i = 0; i < 20; ++i) {
        nlohmann::json props{{"device_address", "02:00:00:00:00:" + std::to_string(10 + i)},
                             {"device_minorType", i % 4 == 0 ? "Headphones" : i % 4 == 1 ? "Mouse" : "Keyboard"}};
        if (i % 4 == 0) {
            props["device_batteryLevelLeft"] = std::to_string(60 + i) + "%";
            props["device_batteryLevelRight"] = std::to_string(61 + i) + "%";
            props["device_batteryLevelCase"] = std::to_string(40 + i) + "%";
        } else if (i % 4 != 3) {
            props["device_batteryLevelMain"] = std::to_string(30 + i) + "%";
        }
        connected.push_back({{"Device " + std::to_string(i), props}});
    }
    nlohmann::json controller{{"controller_properties", {{"controller_state", "attrib_on"}}},
                              {"device_connected", connected}};
    return nlohmann::json{{"SPBluetoothDataType", nlohmann::json::array({controller})}}.dump(2);
}

void BM_ParseBluetoothReport(benchmark::State& state) {
    const std::string text = twentyDeviceReport();
    for (auto _ : state) benchmark::DoNotOptimize(orv::BatteryService::parseBluetoothReport(text));
}
BENCHMARK(BM_ParseBluetoothReport)->Unit(benchmark::kMicrosecond);

void BM_ProbeFreshCache(benchmark::State& state) {
    benchScratchMac("bluetooth");
    const std::string dir = platform::fs::join(platform::fs::home(), "tool");
    const std::string report = platform::fs::join(dir, "report.json"), tool = platform::fs::join(dir, "system_profiler");
    if (!platform::fs::makeDirs(dir) || !platform::fs::writeAtomic(report, twentyDeviceReport(), 0644) ||
        !platform::fs::writeAtomic(tool, "#!/bin/sh\ncat '" + report + "'\n", 0755) || ::chmod(tool.c_str(), 0755))
        std::abort();
    platform::ToolTable::shared().map("/usr/sbin/system_profiler", tool);
    if (orv::BatteryService::readBluetoothViaSystemProfiler(0).size() != 20) std::abort();
    for (auto _ : state) benchmark::DoNotOptimize(orv::BatteryService::readBluetoothViaSystemProfiler(25));
}
BENCHMARK(BM_ProbeFreshCache)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
