#pragma once
// Shared by the benchmarks.
#include <cstdio>
#include <cstdlib>

#include <functional>
#include <string>

#include "platform/fs/Fs.hpp"
#include "platform/fs/Result.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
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
