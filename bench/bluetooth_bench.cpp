// The Bluetooth item's work per reading: the snapshot parsed from a report
// of 20 devices with 20 battery entries (target under 50 us), the bar image
// of three accessories in each style drawn at scale 2 (target under 1 ms
// each), and the panel of 3 connected and 12 paired devices built and drawn
// to its first frame (target under 10 ms).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Orvelline/bluetooth/BluetoothLook.hpp"
#include "Orvelline/bluetooth/BluetoothPanelView.hpp"
#include "Orvelline/bluetooth/BluetoothSnapshot.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/runloop/MainLoop.hpp"

using namespace orv;
using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

namespace {

std::string benchAddress(int i) { return "02:00:00:00:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i); }

ValueDict twentyDevices(std::vector<BTDevice>& levels) {
    ValueArray connected, away;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "Accessory " + std::to_string(i);
        ValueDict props{{"device_address", Value(benchAddress(i))}, {"device_minorType", Value("Headphones")}};
        (i < 8 ? connected : away).push_back(Value(ValueDict{{name, Value(props)}}));
        BTDevice d;
        d.name = name;
        d.left = 40 + i;
        d.right = 50 + i;
        levels.push_back(d);
    }
    return {{"controller_properties", Value(ValueDict{{"controller_state", Value("attrib_on")}})},
            {"device_connected", Value(connected)},
            {"device_not_connected", Value(away)}};
}

void BM_ParseSnapshot(benchmark::State& state) {
    std::vector<BTDevice> levels;
    const ValueDict report = twentyDevices(levels);
    for (auto _ : state) benchmark::DoNotOptimize(BluetoothSnapshot::parse(report, levels));
}
BENCHMARK(BM_ParseSnapshot)->Unit(benchmark::kMicrosecond);

BTPeer benchPeer(const std::string& name, const std::string& minor, bool connected, int level, int i) {
    return {.name = name, .address = benchAddress(i), .minorType = minor, .connected = connected, .level = level};
}

void BM_BarImage(benchmark::State& state) {
    platform::MainLoop::adoptCurrentThread();
    const BluetoothSnapshot s{.powerOn = true,
                              .connected = {benchPeer("AirPods Pro", "Headphones", true, 88, 1),
                                            benchPeer("DJI Mic 3 TX-bbc205", "Headset", true, 70, 2),
                                            benchPeer("Magic Mouse", "Mouse", true, 12, 3)}};
    const auto style = BluetoothLook::allStyles[size_t(state.range(0))];
    for (auto _ : state) {
        const auto img = BluetoothLook::image(s, style);
        benchmark::DoNotOptimize(img->rasterize(2));
    }
    state.SetLabel(BluetoothLook::rawValue(style));
}
BENCHMARK(BM_BarImage)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void BM_PanelFirstFrame(benchmark::State& state) {
    platform::MainLoop::adoptCurrentThread();
    BluetoothSnapshot s{.powerOn = true};
    for (int i = 0; i < 3; ++i) s.connected.push_back(benchPeer("Accessory " + std::to_string(i), "Mouse", true, 50 + i, i));
    for (int i = 0; i < 12; ++i) s.paired.push_back(benchPeer("Paired " + std::to_string(i), "Headphones", false, 60, 10 + i));
    auto target = std::make_shared<int>(0);
    for (auto _ : state) {
        auto panel = std::make_shared<BluetoothPanelView>(s, BluetoothPanelView::Pending{}, true, Panel::width, target,
                                                          PanelSelector{}, PanelSelector{}, [](const BTPeer&) {});
        benchmark::DoNotOptimize(panel->renderBitmap(2));
    }
}
BENCHMARK(BM_PanelFirstFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
