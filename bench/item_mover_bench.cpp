// The item mover's own CPU per move on a bar of 60 items. The drag's
// deliberate waits (pacing, read pauses, the landing watch) run on the
// virtual clock and cost nothing here; what remains is the mover's reads,
// matching and posting, and the simulated Mac answering them. The counters
// split each move's CPU into the mover's own (app_cpu_ms_per_move, the
// target: under 2 ms) and the simulated Mac's (mac_cpu_ms_per_move: the
// window server taking the posted events, the apps' Accessibility answers).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Orvelline/app/Entry.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/barstate/HandMoves.hpp"
#include "Orvelline/mover/ItemMover.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/events/Events.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace {

using platform::ws::WindowServer;

// A scratch simulated Mac with 60 items on the bar, 6 points apart.
void crowdedMac() {
    static bool done = [] {
        benchScratchMac("mover");
        orv::fixProcessValues();
        auto& server = WindowServer::shared();
        must(server.reset());
        platform::defaults::DomainFile::at(
            platform::defaults::domainPath(platform::defaults::kGlobalDomain, platform::defaults::Host::Current))
            ->write({{"NSStatusItemSpacing", platform::Value(int64_t(3))},
                     {"NSStatusItemSelectionPadding", platform::Value(int64_t(0))}});
        for (const auto& a : server.runningApps())
            if (a.bundleId && a.simulated && *a.bundleId != "com.apple.controlcenter") server.relaunch(*a.bundleId);
        const int have = int(orv::Census::walk(60).items.size());
        platform::ws::AppSpec spec;
        spec.bundleId = "com.bench.many";
        spec.name = "Many";
        spec.bundlePath = "/Applications/Many.app";
        spec.executablePath = "/Applications/Many.app/Contents/MacOS/many";
        for (int k = 0; k < 60 - have; ++k) {
            platform::ws::ItemSpec item;
            item.content = 16;
            item.description = "Many " + std::to_string(k);
            spec.items.push_back(item);
        }
        must(server.install(spec));
        server.launch("com.bench.many");
        return true;
    }();
    (void)done;
}

const orv::BarItem* find(const std::vector<orv::BarItem>& items, const std::string& app) {
    for (const auto& i : items)
        if (i.app == app) return &i;
    return nullptr;
}

// Two moves per iteration (there and back), each landing by the session route.
void BM_ItemMoverMoveOn60Items(benchmark::State& state) {
    crowdedMac();
    const auto probe = orv::Census::menuBarItems();
    state.counters["items"] = double(probe.size());
    int64_t landed = 0, moves = 0;
    MacShare share;
    for (auto _ : state) {
        for (const char* neighbor : {"Spotlight", "Tarrowin Drive"}) {
            state.PauseTiming();
            const auto items = orv::Census::menuBarItems();
            const orv::BarItem* item = find(items, "Varnick");
            const orv::BarItem* n = find(items, neighbor);
            if (!item || !n) {
                state.SkipWithError("the bar lacks Varnick or its neighbour");
                return;
            }
            orv::HandMoves::lastSyntheticMoveAt = orv::HandMoves::distantPast;
            state.ResumeTiming();
            share.begin();
            landed += orv::ItemMover::move(*item, orv::ItemMover::Side::leftOf, *n).landed;
            share.end();
            ++moves;
        }
    }
    const double perMove = 1.0 / double(moves ? moves : 1);
    state.counters["landed"] = benchmark::Counter(double(landed) * perMove);
    state.counters["app_cpu_ms_per_move"] = share.appMs() * perMove;
    state.counters["mac_cpu_ms_per_move"] = share.simulatedMacMs() * perMove;
    state.SetItemsProcessed(moves);
}
BENCHMARK(BM_ItemMoverMoveOn60Items)->Unit(benchmark::kMillisecond);

// What a move asks of the simulated Mac, one call each: a census walk, a
// frame read through Accessibility, one event posted at the session tap.
void BM_SimulatedMacCensusWalk60(benchmark::State& state) {
    crowdedMac();
    for (auto _ : state) benchmark::DoNotOptimize(orv::Census::menuBarItems());
}
BENCHMARK(BM_SimulatedMacCensusWalk60)->Unit(benchmark::kMicrosecond);

void BM_SimulatedMacFrameRead(benchmark::State& state) {
    crowdedMac();
    const auto items = orv::Census::menuBarItems();
    const orv::BarItem* v = find(items, "Varnick");
    for (auto _ : state) benchmark::DoNotOptimize(orv::ItemMover::frame(v->el));
}
BENCHMARK(BM_SimulatedMacFrameRead)->Unit(benchmark::kMicrosecond);

void BM_SimulatedMacPostOneEvent(benchmark::State& state) {
    crowdedMac();
    auto e = platform::events::Event::mouse(nullptr, platform::events::EventType::MouseMoved, {700, 500});
    for (auto _ : state) platform::events::post(platform::events::TapLocation::Session, e);
}
BENCHMARK(BM_SimulatedMacPostOneEvent)->Unit(benchmark::kMicrosecond);

// The pure part of one read: pairing the icon with its window among 60.
void BM_ItemMoverWindowMatch60(benchmark::State& state) {
    crowdedMac();
    const auto items = orv::Census::menuBarItems();
    const auto windows = orv::ItemMover::liveWindows();
    std::vector<platform::Rect> frames;
    for (const auto& i : items) frames.push_back(i.frame);
    for (auto _ : state)
        for (size_t k = 0; k < items.size(); ++k) benchmark::DoNotOptimize(orv::ItemMover::window(items[k].frame, frames, windows));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(items.size()));
}
BENCHMARK(BM_ItemMoverWindowMatch60)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
