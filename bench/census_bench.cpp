// The census walk's own cost (the simulated Accessibility latency runs on the
// virtual clock and costs nothing here), on the default bar, on a crowded bar
// of 60 items over 40 apps, and as the bar grows; plan index lookups.
// Target: under 2 ms for 60 items, growing linearly with the items.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "Orvelline/app/Entry.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/census/PlanIndex.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/windowserver/WindowServer.hpp"


namespace {

using platform::ws::WindowServer;

// A scratch simulated Mac, never the person's own.
void scratchMac() {
    static bool done = [] {
        benchScratchMac("census");
        orv::fixProcessValues();
        return true;
    }();
    (void)done;
}

// Resets the machine and adds accessory apps until the bar holds `items`
// items over `apps` applications with items.
void populate(int items, int apps) {
    scratchMac();
    auto& server = WindowServer::shared();
    must(server.reset());
    const auto base = orv::Census::walk(60).items;
    std::set<int> owners;
    for (const auto& i : base) owners.insert(i.pid);
    const int extraApps = std::max(1, apps - int(owners.size()));
    int extraItems = std::max(extraApps, items - int(base.size()));
    for (int a = 0; a < extraApps; ++a) {
        platform::ws::AppSpec spec;
        spec.bundleId = "com.bench.app" + std::to_string(a);
        spec.name = "Bench " + std::to_string(a);
        spec.bundlePath = "/Applications/Bench" + std::to_string(a) + ".app";
        spec.executablePath = *spec.bundlePath + "/Contents/MacOS/bench";
        const int mine = extraItems / (extraApps - a);
        extraItems -= mine;
        for (int k = 0; k < mine; ++k) {
            platform::ws::ItemSpec item;
            item.content = 20;
            item.description = "Bench item " + std::to_string(a) + "." + std::to_string(k);
            spec.items.push_back(item);
        }
        must(server.install(spec));
        server.launch(*spec.bundleId);
    }
}

void walkBench(benchmark::State& state, int items, int apps) {
    populate(items, apps);
    const auto probe = orv::Census::walk(60);
    for (auto _ : state) benchmark::DoNotOptimize(orv::Census::walk(60));
    state.counters["items"] = double(probe.items.size());
    state.counters["apps"] = double(probe.visited);
    state.SetComplexityN(int64_t(probe.items.size()));
}

void BM_CensusDefaultBar(benchmark::State& state) {
    scratchMac();
    must(WindowServer::shared().reset());
    const auto probe = orv::Census::walk(60);
    for (auto _ : state) benchmark::DoNotOptimize(orv::Census::walk(60));
    state.counters["items"] = double(probe.items.size());
}
BENCHMARK(BM_CensusDefaultBar)->Unit(benchmark::kMicrosecond);

void BM_CensusCrowdedBar(benchmark::State& state) { walkBench(state, 60, 40); }
BENCHMARK(BM_CensusCrowdedBar)->Unit(benchmark::kMicrosecond);

// Items grow, applications stay at 40: the cost should grow linearly.
void BM_CensusGrowingBar(benchmark::State& state) { walkBench(state, int(state.range(0)), 40); }
BENCHMARK(BM_CensusGrowingBar)->Arg(60)->Arg(120)->Arg(240)->Arg(480)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

void BM_CensusPlaced(benchmark::State& state) {
    populate(60, 40);
    const auto items = orv::Census::walk(60).items;
    for (auto _ : state) benchmark::DoNotOptimize(orv::Census::placed(items));
}
BENCHMARK(BM_CensusPlaced)->Unit(benchmark::kMicrosecond);

// A plan naming every app of a crowded bar, half of them split per item.
struct PlanFixture {
    orv::IconPlan plan;
    std::vector<orv::PlacedItem> items;
    std::set<std::string> installed;
    explicit PlanFixture(int apps) {
        for (int a = 0; a < apps; ++a) {
            const std::string bundle = "com.bench.app" + std::to_string(a);
            installed.insert(bundle);
            if (a % 2) {
                plan.show.push_back(bundle + "-WiFi");
                plan.hide.push_back(bundle + "-Battery");
                items.emplace_back(bundle, "Bench", "Wi-Fi, connected, 3 bars");
                items.emplace_back(bundle, "Bench", "Battery, 76 percent");
            } else {
                plan.hide.push_back(bundle);
                items.emplace_back(bundle, "Bench", "Bench " + std::to_string(a));
            }
        }
        plan.show.push_back("special.AllOtherItems");
        items.emplace_back("com.unplanned", "Other", "Other");
    }
    orv::ProfileImport::InstalledTest test() const {
        return [this](const std::string& id) { return installed.count(id) != 0; };
    }
};

void BM_PlanIndexBuild(benchmark::State& state) {
    PlanFixture f(40);
    for (auto _ : state) benchmark::DoNotOptimize(orv::PlanIndex(f.plan, false, f.test()));
}
BENCHMARK(BM_PlanIndexBuild)->Unit(benchmark::kMicrosecond);

void BM_PlanIndexSides(benchmark::State& state) {
    PlanFixture f(40);
    const orv::PlanIndex index(f.plan, false, f.test());
    for (auto _ : state)
        for (const auto& item : f.items) benchmark::DoNotOptimize(index.side(item));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.items.size()));
}
BENCHMARK(BM_PlanIndexSides)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
