// The running app, by hand: launch to the logo on the simulated bar (target
// under 150 ms wall on an idle machine), and idle CPU over the first minute
// after launch and the minute after it, side by side with bench_idle_floor
// (target at rest within 1.3x of the floor), with the wake-ups
// per second of each thread of both printed on stderr. Each run gets a fresh
// HOME and simulated Mac.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <map>
#include <thread>
#include <unistd.h>

#include "platform/fs/Fs.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::string scratch() {
    std::string t = platform::fs::tempDir() + "orv-shell-bench-XXXXXX";
    if (!::mkdtemp(t.data())) std::abort();
    platform::fs::makeDirs(t + "/home", 0700);
    return t;
}

platform::SpawnOptions app(const std::string& root) {
    platform::SpawnOptions o;
    o.executable = std::string(ORV_BINARY_DIR) + "/Orvelline.app/Contents/MacOS/orvelline";
    o.environment = {{"HOME", root + "/home"}, {"ORV_SIMMAC", root + "/simmac"}};
    return o;
}

bool logoOnBar(int pid) {
    for (const auto& it : platform::ws::WindowServer::shared().bar().items)
        if (it.pid == pid && it.autosave == "orvelline.logo" && it.laidOut) return true;
    return false;
}

// Seconds of CPU the process used so far, its ended threads included, to
// the nanosecond: at rest the app and the floor use a tenth of a second a
// minute, and /proc's clock ticks (10 ms) made their ratio jump by half.
double cpuSeconds(int pid) {
    clockid_t clock{};
    timespec used{};
    if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &used) != 0) return 0;
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

// Voluntary context switches per thread so far, summed by thread name (the
// main thread as "main"): every wait a thread ends is one, so over a quiet
// minute they count its wake-ups. Preemptions on a busy machine are left out.
std::map<std::string, long> switchesByThread(int pid) {
    std::map<std::string, long> out;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (!dir) return out;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string task = tasks + "/" + e->d_name;
        std::string name = "main";
        if (std::to_string(pid) != e->d_name) std::getline(std::ifstream(task + "/comm") >> std::ws, name);
        std::ifstream status(task + "/status");
        long switches = 0;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                switches += std::stol(line.substr(line.find(':') + 1));
        out[name] += switches;
    }
    ::closedir(dir);
    return out;
}

// Wake-ups per second of each thread (by name) between two readings; threads
// born in between count from zero.
void reportWakes(benchmark::State& state, const char* who, const std::map<std::string, long>& before,
                 const std::map<std::string, long>& after, double seconds) {
    double total = 0;
    for (const auto& [name, count] : after) {
        const auto it = before.find(name);
        const double perSecond = double(count - (it == before.end() ? 0 : it->second)) / seconds;
        total += perSecond;
        std::fprintf(stderr, "%s wakes/s %-16s %7.1f\n", who, name.c_str(), perSecond);
    }
    std::fprintf(stderr, "%s wakes/s %-16s %7.1f\n", who, "(all threads)", total);
    state.counters[std::string(who) + "_wakes_per_s"] = total;
}

void BM_LaunchToLogo(benchmark::State& state) {
    for (auto _ : state) {
        const std::string root = scratch();
        ::setenv("ORV_SIMMAC", (root + "/simmac").c_str(), 1);
        (void)platform::ws::WindowServer::shared().reset();
        const auto start = Clock::now();
        platform::ChildProcess child(app(root));
        while (!logoOnBar(child.pid())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        child.signalGroup(SIGTERM);
        child.wait(10);
    }
}
BENCHMARK(BM_LaunchToLogo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// One minute of the app beside the floor: CPU, the ratio and each thread's
// wake-ups, counters and lines named after the window.
void measureIdleMinute(benchmark::State& state, const std::string& window, int app, int floor) {
    const double app0 = cpuSeconds(app), floor0 = cpuSeconds(floor);
    const auto appWakes0 = switchesByThread(app), floorWakes0 = switchesByThread(floor);
    std::this_thread::sleep_for(std::chrono::seconds(60));
    const double app1 = cpuSeconds(app), floor1 = cpuSeconds(floor);
    reportWakes(state, (window + " app").c_str(), appWakes0, switchesByThread(app), 60);
    reportWakes(state, (window + " floor").c_str(), floorWakes0, switchesByThread(floor), 60);
    state.counters[window + " app_pct_core"] = (app1 - app0) / 60 * 100;
    state.counters[window + " floor_pct_core"] = (floor1 - floor0) / 60 * 100;
    state.counters[window + " ratio"] = floor1 > floor0 ? (app1 - app0) / (floor1 - floor0) : 0;
}

// The first minute after launch (its scheduled steps included) and the
// minute after it, when the app is at rest.
void BM_IdleCpuByMinute(benchmark::State& state) {
    for (auto _ : state) {
        const std::string root = scratch();
        ::setenv("ORV_SIMMAC", (root + "/simmac").c_str(), 1);
        platform::ChildProcess child(app(root));
        platform::SpawnOptions floorOptions;
        floorOptions.executable = std::string(ORV_BINARY_DIR) + "/bench/bench_idle_floor";
        platform::ChildProcess floor(floorOptions);
        while (!logoOnBar(child.pid())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::seconds(2)); // launch work settles
        measureIdleMinute(state, "first", child.pid(), floor.pid());
        measureIdleMinute(state, "second", child.pid(), floor.pid());
        child.signalGroup(SIGTERM);
        child.wait(10);
        floor.signalGroup(SIGTERM);
        floor.wait(10);
    }
}
BENCHMARK(BM_IdleCpuByMinute)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
