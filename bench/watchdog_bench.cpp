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
#include <map>
#include <sstream>
#include <unistd.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "Orvelline/foundation/ProcessValues.hpp"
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

// Processor seconds per thread name (every thread of the process).
std::map<std::string, double> cpuByThread() {
    std::map<std::string, double> out;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (const auto& task : platform::fs::listNames("/proc/self/task")) {
        std::ifstream in("/proc/self/task/" + task + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string name = text.substr(open + 1, close - open - 1);
        std::istringstream fields(text.substr(close + 2));
        std::string f;
        double utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> f; ++i) {
            if (i == 14) utime = std::stod(f);
            if (i == 15) stime = std::stod(f);
        }
        out[name] += (utime + stime) / tick;
    }
    return out;
}

double cpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

struct Spell {
    long switches;
    double cpu;
    std::map<std::string, double> byThread;
};

// Turns an idle main loop for `seconds` and measures the process meanwhile.
Spell idleSpell(double seconds) {
    const long s0 = contextSwitches();
    const double c0 = cpuSeconds();
    auto t0 = cpuByThread();
    platform::MainLoop::runFor(seconds);
    auto t1 = cpuByThread();
    for (auto& [name, v] : t1) v -= t0[name];
    return {contextSwitches() - s0, cpuSeconds() - c0, t1};
}

// The floor of that pattern on this machine: a bare thread that sleeps 50 ms
// and posts an empty block to the main loop, nothing else. What the
// watchdogs cost above this is their own work.
void BM_BarePingFloor(benchmark::State& state) {
    const double seconds = static_cast<double>(state.range(0));
    platform::MainLoop::adoptCurrentThread();
    Spell off{}, on{};
    std::atomic<bool> stop{false};
    for (auto _ : state) {
        off = idleSpell(seconds);
        std::thread pinger([&] {
            while (!stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                platform::MainLoop::post([] {});
            }
        });
        on = idleSpell(seconds);
        stop = true;
        pinger.join();
    }
    state.counters["wakeups_per_min"] = static_cast<double>(on.switches - off.switches) * 60.0 / seconds;
    state.counters["core_percent"] = std::max(0.0, on.cpu - off.cpu) / seconds * 100.0;
}
BENCHMARK(BM_BarePingFloor)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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
    for (const auto& [name, v] : on.byThread)
        if (v > 0) state.counters["cpu_s_per_hour:" + name] = v * 3600.0 / seconds;
    platform::fs::removeTree(scratch);
}
BENCHMARK(BM_WatchdogsOnAnIdleApp)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The watch thread's own work for one ping of an idle app, without the
// sleep: classify the answered ping, send the next, choose the sleep.
void BM_LedgerTurnOfAnIdleApp(benchmark::State& state) {
    orv::StallLedgerConfig cfg;
    cfg.homeOverride = platform::fs::tempDir() + "orvelline-watchdog-bench-turn";
    std::vector<platform::Block> posted;
    orv::StallLedger::Hooks h;
    h.postMain = [&](platform::Block b) { posted.push_back(std::move(b)); };
    h.sleepNs = [](uint64_t) {};
    h.spawnThread = false;
    orv::StallLedger ledger(cfg, h);
    ledger.startWatch();
    ledger.watchTurn();
    for (auto _ : state) {
        for (auto& b : posted) b(); // the main thread answers
        posted.clear();
        benchmark::DoNotOptimize(ledger.watchTurn());
    }
    platform::fs::removeTree(cfg.homeOverride);
}
BENCHMARK(BM_LedgerTurnOfAnIdleApp);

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
