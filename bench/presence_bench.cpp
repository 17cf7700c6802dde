// App presence on its hot path: a window notification (key, main, occlusion)
// to the re-applied activation policy, with ten windows open. It runs on every
// such change, so it must stay cheap: target under 50 µs.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Orvelline/system/AppPresence.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Window.hpp"

namespace {

namespace ui = platform::ui;

void BM_WindowNoticeToReappliedPolicy(benchmark::State& state) {
    benchScratchMac("presence");
    auto& app = ui::Application::shared();
    app.resetForTests();
    auto presence = orv::AppPresence::make(platform::Defaults::standard());
    presence->appName = "Orvelline";
    presence->launch();
    std::vector<std::shared_ptr<ui::Window>> windows;
    for (int i = 0; i < 10; ++i) {
        auto w = ui::Window::make({double(20 * i), double(20 * i), 400, 300},
                                  i % 3 == 0 ? unsigned(ui::style::titled | ui::style::closable) : 0u);
        w->orderFront();
        windows.push_back(w);
    }
    platform::MainLoop::runOnce(platform::Clock::uptime());
    // Alternating key windows, as a person clicking between them does.
    size_t next = 0;
    for (auto _ : state) {
        platform::NotificationCenter::defaultCenter().post(ui::note::windowDidBecomeKey, windows[next].get());
        next = (next + 1) % windows.size();
        platform::MainLoop::runOnce(platform::Clock::uptime()); // the deferred re-apply
    }
    benchmark::DoNotOptimize(app.activationPolicy());
    for (auto& w : windows) w->close();
    app.resetForTests();
}
BENCHMARK(BM_WindowNoticeToReappliedPolicy)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
