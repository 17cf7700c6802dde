// The Wi-Fi item's hot paths: one reading of the simulated Mac's Wi-Fi
// client with its caches warm (every 5 s off the main thread; target under
// 100 us), a scan of 60 sightings cut into the dropdown's lists (under
// 30 us), the scanner's apply of 60 scanned objects (each time a scan lands,
// on the main thread; under 100 us) and the handling of a report of 10
// Instant Hotspot phones (under 50 us); the route on a steady primary
// interface (under 20 us), an answer line of 1 KiB parsed (under 20 us), one
// loopback ask of the route peer answered end to end (under 5 ms of wall
// time), and the bar picture with the readout built and drawn at scale 2
// (under 1 ms) and the fan alone (under 0.5 ms); the dropdown of about 25
// rows built and drawn to its first frame (under 16 ms) and its in-place
// update of the live values (under 0.3 ms); the item's 5 s tick landing an
// unchanged reading (under 50 us of main-thread time) and the 1 s speed tick
// with its redraw (under 2 ms); a press on the item to the dropdown's first
// frame (under 40 ms).
#include <benchmark/benchmark.h>

#include "Orvelline/wifi/InstantHotspot.hpp"
#include "Orvelline/wifi/WiFiScanner.hpp"
#include "Orvelline/wifi/WiFiSections.hpp"
#include "Orvelline/wifi/WiFiSnapshot.hpp"
#include "Orvelline/wifi/InternetRoute.hpp"
#include "Orvelline/wifi/RoutePeer.hpp"
#include "Orvelline/wifi/WiFiLook.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/panels/PanelPresenter.hpp"
#include "Orvelline/wifi/WiFiItem.hpp"
#include "Orvelline/wifi/WiFiPanelView.hpp"
#include "Orvelline/wifi/WiFiSpeed.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Event.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/ui/Window.hpp"
#include "platform/runloop/GlobalQueues.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/net/Tcp.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/wifi/Network.hpp"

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

void BM_InternetRouteRead(benchmark::State& state) {
    benchScratchMac("wifi-route");
    (void)orv::InternetRoute::read(std::string("en0")); // the name cache warm
    for (auto _ : state) benchmark::DoNotOptimize(orv::InternetRoute::read(std::string("en0")));
}
BENCHMARK(BM_InternetRouteRead)->Unit(benchmark::kMicrosecond);

void BM_RoutePeerParse1K(benchmark::State& state) {
    const std::string line = R"({"app":"Orvelline","link":"Ethernet","model":")" + std::string(950, 'm') +
                             R"(","v":1,"wifi":false})" + "\n";
    for (auto _ : state) benchmark::DoNotOptimize(orv::RoutePeer::parse(line));
}
BENCHMARK(BM_RoutePeerParse1K)->Unit(benchmark::kMicrosecond);

void BM_RoutePeerLoopbackAsk(benchmark::State& state) {
    benchScratchMac("wifi-peer");
    platform::net::testing::remapPort(orv::RoutePeer::port); // never the product's port
    (void)platform::network::setInterface("bridge0", "Bridge", std::string("Thunderbolt Bridge"));
    (void)platform::network::addAddress("bridge0", "127.0.0.2", "255.0.0.0");
    (void)platform::privacy::grant(platform::privacy::Service::LocalNetwork, platform::privacy::effectiveClient());
    orv::RoutePeer answering, asking;
    answering.serve("Mac Studio");
    while (!answering.isListening()) platform::MainLoop::runFor(0.01);
    for (auto _ : state) {
        asking.askIfDue("127.0.0.1", true, false);
        while (asking.isAsking("127.0.0.1")) platform::MainLoop::runFor(0.0005);
    }
    platform::net::testing::clearPortRemaps();
}
BENCHMARK(BM_RoutePeerLoopbackAsk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WiFiLookImage(benchmark::State& state) {
    benchScratchMac("wifi-look");
    orv::WiFiSnapshot s;
    s.hasInterface = s.powerOn = true;
    s.rssi = -60;
    s.ssid = "Home";
    const bool readout = state.range(0) != 0;
    for (auto _ : state) {
        const auto image =
            readout ? orv::WiFiLook::image(s, std::pair{1'250'000.0, 40'000.0}) : orv::WiFiLook::image(s, orv::CableIcon::wiredGlobe);
        benchmark::DoNotOptimize(image->rasterize(2));
    }
}
BENCHMARK(BM_WiFiLookImage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

// Joined over Wi-Fi, one phone, one known and eight other networks.
orv::WiFiPanelModel benchPanelModel() {
    orv::WiFiPanelModel m;
    m.snapshot = {.hasInterface = true, .powerOn = true, .rssi = -41, .noise = -94, .rateMbps = 1080, .bandRaw = 2,
                  .channel = 157, .phyRaw = 7, .widthRaw = 4, .securityRaw = 4, .ssid = "Example Home 5G",
                  .route = orv::InternetRoute{.kind = orv::InternetRoute::Kind::wifi, .bsd = "en0", .display = "Wi-Fi"}};
    m.location = orv::CurrentLocation::Access::allowed;
    m.instant = {{.id = "A1", .name = "Test User\u2019s iPhone", .battery = 50, .network = "5G", .signal = 2}};
    m.known = {{"Example Lab", -60, 2, true, false, true}};
    for (int i = 0; i < 8; ++i) m.other.push_back({"Neighbor " + std::to_string(i), -58 - 4 * i, 2, i > 0, false, false});
    return m;
}

void BM_WiFiPanelFirstFrame(benchmark::State& state) {
    const auto model = benchPanelModel();
    for (auto _ : state) {
        auto panel = std::make_shared<orv::WiFiPanelView>(model, orv::Panel::width, orv::WiFiPanelActions{});
        benchmark::DoNotOptimize(panel->renderBitmap(2));
    }
}
BENCHMARK(BM_WiFiPanelFirstFrame)->Unit(benchmark::kMillisecond);

void BM_WiFiPanelInPlaceUpdate(benchmark::State& state) {
    auto model = benchPanelModel();
    auto panel = std::make_shared<orv::WiFiPanelView>(model, orv::Panel::width, orv::WiFiPanelActions{});
    int i = 0;
    for (auto _ : state) {
        model.snapshot.rssi = -41 - (i++ % 10); // within one step
        if (panel->update(model)) std::abort();
    }
}
BENCHMARK(BM_WiFiPanelInPlaceUpdate)->Unit(benchmark::kMicrosecond);

// An item on the bar whose reads answer at once with the same reading.
std::shared_ptr<orv::WiFiItem> benchWiFiItem(const char* tag, bool readout) {
    benchScratchMac(tag);
    platform::Clock::useVirtual();
    auto& defaults = platform::Defaults::standard();
    defaults.set(orv::WiFiItem::enabledKey, platform::Value(true));
    defaults.set(orv::WiFiSpeed::modeKey, platform::Value(readout ? "always" : "off"));
    auto item = orv::WiFiItem::make();
    const auto reading = orv::WiFiSnapshot::read();
    item->reader = [reading] { return reading; };
    item->sync();
    (void)platform::waitGlobalQueuesIdle(10);
    platform::Clock::advance(0);
    return item;
}

void BM_WiFiTickUnchanged(benchmark::State& state) {
    auto item = benchWiFiItem("wifi-tick", false);
    for (auto _ : state) {
        platform::Clock::advance(orv::WiFiItem::refreshInterval); // the tick hands the read off
        state.PauseTiming();
        (void)platform::waitGlobalQueuesIdle(10);
        state.ResumeTiming();
        platform::Clock::advance(0); // the landing: nothing changed, nothing drawn
    }
    item->teardown();
}
BENCHMARK(BM_WiFiTickUnchanged)->Unit(benchmark::kMicrosecond);

void BM_WiFiSpeedTick(benchmark::State& state) {
    auto item = benchWiFiItem("wifi-speed-tick", true);
    for (auto _ : state) item->speedTick();
    item->teardown();
}
BENCHMARK(BM_WiFiSpeedTick)->Unit(benchmark::kMicrosecond);

void BM_WiFiPressToFirstFrame(benchmark::State& state) {
    auto item = benchWiFiItem("wifi-press", false);
    auto& app = platform::ui::Application::shared();
    const platform::Point at = item->item()->button()->convertToWindow({5, 5});
    for (auto _ : state) {
        app.sendEvent(platform::ui::Event::mouse(platform::ui::EventType::LeftMouseDown, at, item->item()->window()));
        auto frame = orv::PanelPresenter::shared().popover()->window()->renderBitmap(2);
        benchmark::DoNotOptimize(frame->pixelWidth());
        state.PauseTiming();
        orv::PanelPresenter::shared().resetForTests();
        (void)platform::waitGlobalQueuesIdle(10);
        platform::Clock::advance(0);
        state.ResumeTiming();
    }
    item->teardown();
}
BENCHMARK(BM_WiFiPressToFirstFrame)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
