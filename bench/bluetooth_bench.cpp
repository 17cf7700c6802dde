// The Bluetooth item's work per reading: the snapshot parsed from a report
// of 20 devices with 20 battery entries (target under 50 us), the bar image
// of three accessories in each style drawn at scale 2 (target under 1 ms
// each), and the panel of 3 connected and 12 paired devices built and drawn
// to its first frame (target under 10 ms); the item's 30 s tick with an
// unchanged reading, the read itself scripted and awaited off the clock
// (target under 20 us of the main thread: the apply step skips the redraw),
// and a mouse-down on the item to the dropdown's first frame (target under
// 16 ms).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "Orvelline/bluetooth/BluetoothItem.hpp"
#include "Orvelline/bluetooth/BluetoothLook.hpp"
#include "Orvelline/bluetooth/BluetoothPanelView.hpp"
#include "Orvelline/bluetooth/BluetoothSnapshot.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/panels/PanelPresenter.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/GlobalQueues.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/StatusBar.hpp"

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

// An item whose readers answer at once with a fixed report of three devices.
std::shared_ptr<BluetoothItem> benchItem(const char* tag) {
    benchScratchMac(tag);
    platform::Clock::useVirtual();
    platform::Defaults::standard().set(BluetoothItem::enabledKey, Value(true));
    auto item = BluetoothItem::make();
    // Shared, so copying the readers at each tick costs what the app's do.
    auto levels = std::make_shared<std::vector<BTDevice>>();
    const auto report = std::make_shared<const ValueDict>(twentyDevices(*levels));
    item->readers.lastPayload = [report] {
        const double now = platform::Clock::wall();
        return std::optional<BatteryService::BluetoothPayload>({*report, now, now});
    };
    item->readers.readFull = [levels](double) { return *levels; };
    item->readers.readPowerSources = [levels] { return *levels; };
    item->sync();
    (void)platform::waitGlobalQueuesIdle(10);
    platform::Clock::advance(0);
    return item;
}

void BM_TickUnchanged(benchmark::State& state) {
    auto item = benchItem("bluetooth-tick");
    for (auto _ : state) {
        platform::Clock::advance(BluetoothItem::refreshInterval); // the tick hands the read off
        state.PauseTiming();
        (void)platform::waitGlobalQueuesIdle(10);
        state.ResumeTiming();
        platform::Clock::advance(0); // the apply: nothing changed, nothing drawn
    }
    item->teardown();
}
BENCHMARK(BM_TickUnchanged)->Unit(benchmark::kMicrosecond);

void BM_PressToFirstFrame(benchmark::State& state) {
    auto item = benchItem("bluetooth-press");
    auto& app = platform::ui::Application::shared();
    auto button = item->item()->button();
    const platform::Point at = button->convertToWindow({5, 5});
    for (auto _ : state) {
        app.sendEvent(platform::ui::Event::mouse(platform::ui::EventType::LeftMouseDown, at, item->item()->window()));
        auto frame = PanelPresenter::shared().popover()->window()->renderBitmap(2);
        benchmark::DoNotOptimize(frame->pixelWidth());
        state.PauseTiming();
        PanelPresenter::shared().resetForTests();
        (void)platform::waitGlobalQueuesIdle(10);
        platform::Clock::advance(0);
        state.ResumeTiming();
    }
    item->teardown();
}
BENCHMARK(BM_PressToFirstFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
