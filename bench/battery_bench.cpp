// The Mac battery reader against the simulated Mac's state files: power
// sources, time estimate, registry entry and Low Power Mode together (target
// under 0.5 ms; it runs off the main thread once a minute and on every power
// change, so the figure guards against re-reading a state file per key).
// The system report's Bluetooth section of 20 devices read into devices
// (target under 1 ms), and the probe's cache path, a caller that finds a
// fresh cache (target under 50 µs). The battery item's main-thread part of
// one refresh: the reading applied, the column layout composed with two
// accessories, the button's picture and tooltip set (target under 3 ms);
// and the verb's answer with its picture written at four times its size
// (target under 10 ms of the main thread: the CPU column; the picture is
// encoded and written on a queue, which the real-time column includes).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/battery/BTFrameworkLevels.hpp"
#include "Orvelline/battery/BatteryItem.hpp"
#include "Orvelline/battery/BatteryService.hpp"
#include "platform/privacy/Privacy.hpp"
#include "Orvelline/battery/BatteryVerb.hpp"
#include "Orvelline/battery/BluetoothProbe.hpp"
#include "Orvelline/battery/DeviceCharging.hpp"
#include "Orvelline/battery/DeviceConnection.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/bluetooth/Bluetooth.hpp"
#include "platform/power/PowerSources.hpp"
#include "platform/runloop/Clock.hpp"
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
    // The benchmarks after this one read the simulated Mac's own report, not this one's cached.
    platform::ToolTable::shared().unmap("/usr/sbin/system_profiler");
    orv::BatteryService::resetProbeForTests();
}
BENCHMARK(BM_ProbeFreshCache)->Unit(benchmark::kMicrosecond);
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

// One merged read of ten accessories spread over the four sources (the
// registry, the power sources, the framework and the report), the report
// answered from the probe's fresh cache, marks included (target under 1 ms
// of CPU; the battery item runs it every minute and on each power change).
void BM_MergedRead(benchmark::State& state) {
    namespace bt = platform::bluetooth;
    benchScratchMac("merged");
    // The armed reader's event lines go to the scratch support folder.
    orv::SUPPORT_DIR = platform::fs::home() + "/support";
    platform::fs::makeDirs(orv::SUPPORT_DIR, 0700);
    if (!bt::reset()) std::abort();
    for (const auto& d : bt::state().devices)
        if (!bt::removeDevice(d.name)) std::abort();
    const char* const sources[][2] = {{"profiler", "hid"}, {"profiler", "powersrc"}, {"hid", "powersrc"},
                                      {"framework", "profiler"}, {"powersrc", "framework"}};
    for (int i = 0; i < 10; ++i) {
        bt::Device d;
        d.name = "Accessory " + std::to_string(i);
        d.address = "02:00:00:00:00:" + std::to_string(10 + i);
        d.sources = {sources[i % 5][0], sources[i % 5][1]};
        if (i % 3 == 0) {
            d.left = 60 + i;
            d.right = 62 + i;
            d.caseLevel = 40 + i;
        } else {
            d.main = 30 + i;
        }
        if (!bt::putDevice(d)) std::abort();
    }
    // The framework's levels are read only by an armed reader with Bluetooth
    // access, as in the running app; without them the devices the framework
    // alone reports beside the report go missing.
    orv::BTFrameworkLevels::setArmed(true);
    if (!platform::privacy::grant(platform::privacy::Service::Bluetooth, "com.zentrova.orvelline")) std::abort();
    if (orv::BatteryService::readBluetooth(0).size() != 10) std::abort();
    for (auto _ : state) benchmark::DoNotOptimize(orv::BatteryService::readBluetooth(25));
}
BENCHMARK(BM_MergedRead)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

} // namespace

// The simulated laptop's reading: the Mac at 76 % with two accessories
// drawn and two more counted.
struct BenchBatteryItem {
    std::shared_ptr<orv::BatteryItem::Item> item = orv::BatteryItem::Item::make();
    orv::BatteryReading reading;
    uint64_t generation = 1000;
    BenchBatteryItem() {
        benchScratchMac("battery-item");
        item->sync();
        reading = orv::BatteryItem::Item::read(nullptr);
        if (!reading.mac) std::abort();
        item->apply(generation, reading, std::nullopt);
    }
};

void BM_ItemApply(benchmark::State& state) {
    BenchBatteryItem bench;
    for (auto _ : state) bench.item->apply(++bench.generation, bench.reading, std::nullopt);
    bench.item->teardown();
}
BENCHMARK(BM_ItemApply)->Unit(benchmark::kMicrosecond);

void BM_VerbReportWithPicture(benchmark::State& state) {
    BenchBatteryItem bench;
    const std::string png = std::string(std::getenv("HOME")) + "/drawn.png";
    for (auto _ : state) {
        std::optional<bool> landed;
        orv::BatteryVerb::report(png, [&landed](const std::string&, bool ok) { landed = ok; });
        platform::Clock::advance(0.001); // waits for the picture's queue, then takes the answer
        if (landed != true) std::abort();
    }
    bench.item->teardown();
}
BENCHMARK(BM_VerbReportWithPicture)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
