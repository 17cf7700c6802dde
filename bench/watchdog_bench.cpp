// What the two main-thread watchdogs cost an idle app, and what one stack
// photograph costs. Run by hand:
//   bench_watchdog_bench --benchmark_filter=Idle   (20 s live by default)
// Counters: wakeups a minute (voluntary context switches of every thread of
// the process, watchdogs on minus watchdogs off) and processor time an hour,
// also as a share of one core. The probe intervals ask for 20 pings a second
// from the ledger (a watch-thread wake and a main-thread block each) and 2
// probes a second from the stall watch (a queue wake and a main block each):
// about 5,300 wakeups a minute.
#include <benchmark/benchmark.h>

#include <atomic>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>

#include "Orvelline/app/ProcessValues.hpp"
#include "Orvelline/foundation/MainStack.hpp"
#include "Orvelline/foundation/StallLedger.hpp"
#include "Orvelline/foundation/StallWatch.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/sampler/StackSampler.hpp"

namespace {

long contextSwitches() {
    long total = 0;
    for (const auto& task : platform::fs::listNames("/proc/self/task")) {
        std::ifstream in("/proc/self/task/" + task + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
    }
    return total;
}

double cpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

struct Spell {
    long switches;
    double cpu;
};

// Turns an idle main loop for `seconds` and measures the process meanwhile.
Spell idleSpell(double seconds) {
    const long s0 = contextSwitches();
    const double c0 = cpuSeconds();
    platform::MainLoop::runFor(seconds);
    return {contextSwitches() - s0, cpuSeconds() - c0};
}

void BM_WatchdogsOnAnIdleApp(benchmark::State& state) {
    const double seconds = static_cast<double>(state.range(0));
    platform::MainLoop::adoptCurrentThread();
    // Scratch folders: a benchmark never writes into the person's support folder.
    const std::string scratch = platform::fs::tempDir() + "orvelline-watchdog-bench";
    platform::fs::makeDirs(scratch);
    orv::SUPPORT_DIR = scratch;
    Spell off{}, on{};
    for (auto _ : state) {
        off = idleSpell(seconds);
        orv::StallLedgerConfig cfg;
        cfg.homeOverride = scratch;
        static orv::StallLedger* ledger = new orv::StallLedger(cfg, {});
        ledger->startWatch();
        orv::MainStack::remember();
        orv::StallWatch::shared().start();
        platform::MainLoop::runFor(1.0); // settle
        on = idleSpell(seconds);
    }
    const double perMinute = 60.0 / seconds;
    const double extraCpu = std::max(0.0, on.cpu - off.cpu);
    state.counters["wakeups_per_min"] = static_cast<double>(on.switches - off.switches) * perMinute;
    state.counters["wakeups_per_min_off"] = static_cast<double>(off.switches) * perMinute;
    state.counters["cpu_s_per_hour"] = extraCpu * 3600.0 / seconds;
    state.counters["core_percent"] = extraCpu / seconds * 100.0;
    platform::fs::removeTree(scratch);
}
BENCHMARK(BM_WatchdogsOnAnIdleApp)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// One photograph of a busy thread: signal, unwind in the handler, copy out.
void BM_PhotographABusyThread(benchmark::State& state) {
    std::atomic<bool> stop{false}, ready{false};
    std::thread busy([&] {
        platform::sampler::rememberCurrentThread();
        ready = true;
        while (!stop.load(std::memory_order_relaxed)) {
        }
    });
    while (!ready) std::this_thread::yield();
    uint64_t buf[64];
    int frames = 0;
    for (auto _ : state) {
        frames = platform::sampler::capture(buf, 64, 0.5);
        benchmark::DoNotOptimize(frames);
    }
    stop = true;
    busy.join();
    state.counters["frames"] = frames;
}
BENCHMARK(BM_PhotographABusyThread)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
