// The running app, by hand: launch to the logo on the simulated bar (target
// under 150 ms wall on an idle machine), and idle CPU over the first minute
// after launch and the minute after it, side by side with bench_idle_floor
// (target at rest within 1.3x of the floor), with the wake-ups
// per second of each thread of both printed on stderr; and the app with
// every item on (metrics, Bluetooth and Wi-Fi beside the default clock,
// weather and battery) at rest beside the floor (target within 2x), each
// item's share taken from a copy with that item alone set against a copy
// with none, all running side by side so that the machine's load moves
// every figure alike; the CPU of the tools each copy started (ps, pmset,
// system_profiler) is printed apart. Each run gets a fresh HOME and
// simulated Mac.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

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
    o.executable = ORV_BINARY_DIR "/Orvelline.app/Contents/MacOS/orvelline";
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

// Seconds of CPU the process's ended and reaped children used (the tools it
// started: ps, pmset, system_profiler), in clock ticks: a process's own CPU
// clock leaves them out.
double childrenCpuSeconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double cutime = 0, cstime = 0;
    // After the name: state is field 3, cutime 16 and cstime 17.
    for (int n = 3; n <= 17 && fields >> field; ++n) {
        if (n == 16) cutime = std::stod(field);
        if (n == 17) cstime = std::stod(field);
    }
    return (cutime + cstime) / double(::sysconf(_SC_CLK_TCK));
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
        floorOptions.executable = ORV_BINARY_DIR "/bench/bench_idle_floor";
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

// The own items a person can switch on, by their preference keys.
const std::vector<std::string> kItemKeys = {"clockEnabled",    "weatherEnabled",   "batteryEnabled",
                                            "metricsEnabled",  "bluetoothEnabled", "wifiEnabled"};

// A fresh simulated Mac whose person switched on exactly `on` of the items.
std::string scratchWithItems(const std::vector<std::string>& on) {
    const std::string root = scratch();
    for (const auto& key : kItemKeys) {
        platform::SpawnOptions o;
        o.executable = ORV_BINARY_DIR "/bin/simmac";
        const bool wanted = std::find(on.begin(), on.end(), key) != on.end();
        o.arguments = {"defaults", "write", "com.zentrova.orvelline", key, "bool", wanted ? "true" : "false"};
        o.environment = {{"HOME", root + "/home"}, {"ORV_SIMMAC", root + "/simmac"}};
        if (!platform::runProcess(o, {.timeout = 30}).status.succeeded()) std::abort();
    }
    return root;
}

// Every item on, and beside it a copy with none and one copy per item alone,
// all at rest (after a first minute that lets their launches settle) for one
// minute beside the floor: the whole app's ratio to the floor, and each
// item's share (its copy's CPU less the bare copy's) in per cent of a core
// and in floors.
void BM_IdleCpuEveryItem(benchmark::State& state) {
    for (auto _ : state) {
        struct Copy {
            std::string name;
            std::unique_ptr<platform::ChildProcess> process;
            double cpu0 = 0, cpu1 = 0, children0 = 0, children1 = 0;
        };
        std::vector<Copy> copies;
        copies.push_back({"every", std::make_unique<platform::ChildProcess>(app(scratchWithItems(kItemKeys)))});
        copies.push_back({"none", std::make_unique<platform::ChildProcess>(app(scratchWithItems({})))});
        for (const auto& key : kItemKeys)
            copies.push_back({key.substr(0, key.size() - 7),
                              std::make_unique<platform::ChildProcess>(app(scratchWithItems({key})))});
        platform::SpawnOptions floorOptions;
        floorOptions.executable = ORV_BINARY_DIR "/bench/bench_idle_floor";
        platform::ChildProcess floor(floorOptions);
        std::this_thread::sleep_for(std::chrono::seconds(60)); // launches and their scheduled steps
        for (auto& c : copies) {
            c.cpu0 = cpuSeconds(c.process->pid());
            c.children0 = childrenCpuSeconds(c.process->pid());
        }
        const double floor0 = cpuSeconds(floor.pid());
        const auto everyWakes0 = switchesByThread(copies[0].process->pid());
        std::this_thread::sleep_for(std::chrono::seconds(60));
        for (auto& c : copies) {
            c.cpu1 = cpuSeconds(c.process->pid());
            c.children1 = childrenCpuSeconds(c.process->pid());
        }
        const double floorCpu = cpuSeconds(floor.pid()) - floor0;
        reportWakes(state, "every app", everyWakes0, switchesByThread(copies[0].process->pid()), 60);
        const double none = copies[1].cpu1 - copies[1].cpu0;
        const double noneChildren = copies[1].children1 - copies[1].children0;
        for (const auto& c : copies) {
            const double used = c.cpu1 - c.cpu0, children = c.children1 - c.children0;
            const bool alone = c.name != "every" && c.name != "none";
            const double share = alone ? used - none : used;
            const double childShare = alone ? children - noneChildren : children;
            std::fprintf(stderr, "%-10s %s %6.3f %% of a core, %5.2fx the floor; the tools it started %6.3f %%\n",
                         c.name.c_str(), alone ? "share" : "whole", share / 60 * 100,
                         floorCpu > 0 ? share / floorCpu : 0, childShare / 60 * 100);
            state.counters[c.name + (alone ? " share_x_floor" : " x_floor")] = floorCpu > 0 ? share / floorCpu : 0;
            state.counters[c.name + " tools_pct_core"] = childShare / 60 * 100;
        }
        state.counters["floor_pct_core"] = floorCpu / 60 * 100;
        for (auto& c : copies) {
            c.process->signalGroup(SIGTERM);
            c.process->wait(10);
        }
        floor.signalGroup(SIGTERM);
        floor.wait(10);
    }
}
BENCHMARK(BM_IdleCpuEveryItem)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
