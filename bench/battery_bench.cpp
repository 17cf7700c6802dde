// The Mac battery reader against the simulated Mac's state files: power
// sources, time estimate, registry entry and Low Power Mode together (target
// under 0.5 ms; it runs off the main thread once a minute and on every power
// change, so the figure guards against re-reading a state file per key).
#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <vector>

#include "Orvelline/battery/BatteryService.hpp"
#include "Orvelline/battery/DeviceCharging.hpp"
#include "Orvelline/battery/DeviceConnection.hpp"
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

// The marks one merged read of the accessories gets: USB charging, the
// report's connection lists and the in-case marks, over 20 devices with 10
// USB devices attached (target under 0.5 ms; every read of the battery and
// Bluetooth items runs it, off the main thread).
void BM_DecorateAccessories(benchmark::State& state) {
    std::vector<orv::BTDevice> devices;
    std::vector<std::string> usb;
    std::set<std::string> connected, away;
    for (int i = 0; i < 10; ++i) {
        const std::string pair = "Test User\u2019s AirPods Pro " + std::to_string(i);
        orv::BTDevice earbuds{.name = pair, .main = 60 + i, .charging = i % 2 == 0};
        orv::BTDevice box{.name = pair + "\u00A0Case", .main = 40 + i};
        devices.push_back(earbuds);
        devices.push_back(box);
        usb.push_back(i % 3 ? "Wireles Mic Tx" : "4-Port USB 2.0 Hub");
        (i % 2 ? connected : away).insert(orv::DeviceConnection::norm(pair));
    }
    for (auto _ : state) {
        auto marked = orv::DeviceCharging::mark(devices, {"Test User's AirPods Pro 3"}, usb);
        marked = orv::DeviceConnection::mark(std::move(marked), connected, away);
        benchmark::DoNotOptimize(orv::DeviceConnection::markInCase(std::move(marked), {}));
    }
}
BENCHMARK(BM_DecorateAccessories)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
