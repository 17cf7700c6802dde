// A change of display setup applied: the outgoing plan and seats kept, the
// incoming setup's plan and seats put in place, the owner recorded and the
// change announced; the waits before it excluded (target under 10 ms).
#include <benchmark/benchmark.h>

#include "Orvelline/app/Entry.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/profiles/ProfileWatcher.hpp"
#include "bench/BenchSupport.hpp"

namespace {

void setUpOnce() {
    static const bool ready = [] {
        benchScratchMac("profiles");
        orv::fixProcessValues();
        orv::AccountGate::openForTheRunningApp(); // the running app files seats
        orv::IconPlan plan;
        for (int i = 0; i < 30; ++i) (i % 2 ? plan.show : plan.hide).push_back("com.bench.app" + std::to_string(i));
        return plan.save(false);
    }();
    if (!ready) {
        std::fprintf(stderr, "setup failed: the plan could not be written\n");
        std::exit(1);
    }
}

void BM_SetupChangeApplied(benchmark::State& state) {
    setUpOnce();
    bool desk = false;
    auto watcher = orv::ProfileWatcher::make(orv::ProfileWatcher::Screens{
        [&desk] {
            return desk ? std::vector<std::string>{"UUID-BUILTIN", "UUID-STUDIO-DISPLAY"}
                        : std::vector<std::string>{"UUID-BUILTIN"};
        },
        [&desk] { return std::string(desk ? "Built-in Retina Display + DELL U2723QE" : "Built-in Retina Display"); }});
    watcher->start();
    watcher->settleForSelfTest();
    for (auto _ : state) {
        desk = !desk;
        watcher->settleForSelfTest();
    }
    watcher->stop();
}
BENCHMARK(BM_SetupChangeApplied)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
