// The curtain: a collapse and an expand from the click to the bar's new
// layout as another process reads it, with 60 items on the bar (target under
// 16 ms of the app's own time, one frame); the census cache hit path (well
// under 50 us).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Orvelline/app/Entry.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/ui/WindowServerStatusBarHost.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace {

using platform::ws::WindowServer;

void scratchMac() {
    static bool done = [] {
        benchScratchMac("curtain");
        orv::fixProcessValues();
        return true;
    }();
    (void)done;
}

// The bar with 60 items (the default bar's and 40 more of bench apps).
void crowd() {
    benchCrowdBar("curtain", 60, [](int) {
        platform::ws::ItemSpec item;
        item.content = 20;
        item.description = "Bench item";
        return item;
    });
}

struct Curtain {
    std::shared_ptr<platform::ui::WindowServerStatusBarHost> host;
    std::shared_ptr<orv::Curtain> hide;
    Curtain() {
        scratchMac();
        crowd();
        host = platform::ui::WindowServerStatusBarHost::install("com.zentrova.orvelline", "Orvelline");
        orv::OwnItems::seedPositions();
        hide = std::make_shared<orv::Curtain>();
        hide->sync();
        platform::MainLoop::runFor(0.1);
    }
    ~Curtain() {
        hide->teardown();
        platform::ui::StatusBar::system().resetForTests();
    }
};

// One flip by the logo's entry point, then the bar as a second process
// reads it (the state file re-read from disk).
void BM_CurtainFlipSeenByAnotherProcess(benchmark::State& state) {
    Curtain c;
    for (auto _ : state) {
        c.hide->toggleCollapseFromLogo();
        WindowServer::shared().forgetCache();
        benchmark::DoNotOptimize(WindowServer::shared().bar());
    }
    state.counters["items"] = double(WindowServer::shared().bar().items.size());
}
BENCHMARK(BM_CurtainFlipSeenByAnotherProcess)->Unit(benchmark::kMillisecond);

// The app's side alone: the flip, its apply and the writes it makes.
void BM_CurtainFlipAppSide(benchmark::State& state) {
    Curtain c;
    for (auto _ : state) c.hide->toggleCollapseFromLogo();
}
BENCHMARK(BM_CurtainFlipAppSide)->Unit(benchmark::kMillisecond);

void BM_CensusCacheHit(benchmark::State& state) {
    Curtain c;
    orv::Curtain::concealRowsIfRead();
    platform::MainLoop::runFor(1);
    for (auto _ : state) benchmark::DoNotOptimize(orv::Curtain::concealRows(false));
    state.counters["rows"] = double(orv::Curtain::censusCache() ? orv::Curtain::censusCache()->items.size() : 0);
}
BENCHMARK(BM_CensusCacheHit)->Unit(benchmark::kMicrosecond);

// The pieces of the hit path: the running applications and the saved plan's stamp.
void BM_RunningApps(benchmark::State& state) {
    Curtain c;
    for (auto _ : state) benchmark::DoNotOptimize(WindowServer::shared().runningApps());
}
BENCHMARK(BM_RunningApps)->Unit(benchmark::kMicrosecond);

void BM_TwoDividers(benchmark::State& state) {
    Curtain c;
    for (auto _ : state) benchmark::DoNotOptimize(orv::Curtain::twoDividers());
}
BENCHMARK(BM_TwoDividers)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
