#pragma once
// Shared by the benchmarks.
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <functional>
#include <string>

#include "platform/fs/Fs.hpp"
#include "platform/fs/Result.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/windowserver/ServerTime.hpp"
#include "platform/windowserver/WindowServer.hpp"

// A benchmark whose setup failed measures nothing: stop with the reason.
inline void must(const platform::Result<>& r) {
    if (r) return;
    std::fprintf(stderr, "setup failed: %s\n", r.error.c_str());
    std::exit(1);
}

// A scratch person and simulated Mac for a benchmark process, never the
// person's own: HOME and ORV_SIMMAC in a fresh temporary folder, this thread
// the main thread, virtual time, and the app's identity for the grants.
inline void benchScratchMac(const std::string& tag) {
    std::string t = platform::fs::tempDir() + "orv-" + tag + "-bench-XXXXXX";
    if (!::mkdtemp(t.data())) std::abort();
    ::setenv("HOME", (t + "/home").c_str(), 1);
    ::setenv("ORV_SIMMAC", (t + "/simmac").c_str(), 1);
    platform::fs::makeDirs(t + "/home", 0700);
    platform::MainLoop::adoptCurrentThread();
    platform::Clock::useVirtual();
    platform::privacy::setIdentityForTests(std::string("com.zentrova.orvelline"));
}

// Resets the simulated Mac and launches bench apps of two items each until
// the bar holds `items`; `item(k)` describes an app's k-th item.
inline void benchCrowdBar(const std::string& tag, int items, const std::function<platform::ws::ItemSpec(int k)>& item) {
    auto& server = platform::ws::WindowServer::shared();
    must(server.reset());
    int have = int(server.bar().items.size());
    for (int a = 0; have < items; ++a) {
        platform::ws::AppSpec spec;
        spec.bundleId = "com.bench." + tag + std::to_string(a);
        spec.name = "Bench " + std::to_string(a);
        spec.executablePath = "/Applications/Bench" + std::to_string(a) + ".app/Contents/MacOS/bench";
        for (int k = 0; k < 2 && have < items; ++k, ++have) spec.items.push_back(item(k));
        must(server.install(spec));
        server.launch(*spec.bundleId);
    }
}

// The calling thread's CPU and wall time over marked stretches, each split
// into the simulated Mac's share (its window server, other apps'
// Accessibility answers and the delivery of posted events, all of which run
// in other processes on a Mac; its wall time includes its files' writes)
// and the rest, the app's own. Each entry into the simulated Mac reads the
// clocks, partly inside and partly outside the counted time: that cost is
// measured on empty entries at the start and taken out of both shares.
class MacShare {
public:
    MacShare() : account_(platform::ws::serverTime::thisThread()) {
        pthread_getcpuclockid(pthread_self(), &clock_);
        platform::ws::serverTime::setCounting(true);
        constexpr int n = 20000;
        const Reading r0 = read();
        for (int i = 0; i < n; ++i) {
            const platform::ws::serverTime::Scope entry;
            std::atomic_signal_fence(std::memory_order_seq_cst);
        }
        const Reading r1 = read();
        entry_.macCpu = (r1.macCpu - r0.macCpu) / n;
        entry_.cpu = (r1.cpu - r0.cpu) / n;
        entry_.macWall = (r1.macWall - r0.macWall) / n;
        entry_.wall = (r1.wall - r0.wall) / n;
    }
    ~MacShare() { platform::ws::serverTime::setCounting(false); }
    MacShare(const MacShare&) = delete;
    MacShare& operator=(const MacShare&) = delete;

    void begin() {
        start_ = read();
        entries0_ = account_.entries();
    }
    void end() {
        const Reading r = read();
        const double entries = double(account_.entries() - entries0_);
        const double macCpu = r.macCpu - start_.macCpu - entries * entry_.macCpu;
        const double macWall = r.macWall - start_.macWall - entries * entry_.macWall;
        macCpu_ += macCpu;
        appCpu_ += r.cpu - start_.cpu - entries * entry_.cpu - macCpu;
        macWall_ += macWall;
        appWall_ += r.wall - start_.wall - entries * entry_.wall - macWall;
    }
    double appMs() const { return appCpu_; }
    double simulatedMacMs() const { return macCpu_; }
    double appWallMs() const { return appWall_; }
    double simulatedMacWallMs() const { return macWall_; }

private:
    struct Reading {
        double cpu = 0, macCpu = 0, wall = 0, macWall = 0;
    };
    static double ms(clockid_t clock) {
        timespec ts{};
        clock_gettime(clock, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }
    Reading read() const {
        return {ms(clock_), double(account_.spentNs()) / 1e6, ms(CLOCK_MONOTONIC), double(account_.wallNs()) / 1e6};
    }

    const platform::ws::serverTime::Account& account_;
    clockid_t clock_{};
    Reading entry_, start_;
    int64_t entries0_ = 0;
    double appCpu_ = 0, macCpu_ = 0, appWall_ = 0, macWall_ = 0;
};
