// The updater on the person's side: an automatic check that finds nothing
// new, its feed answered by the simulated internet (under 50 ms of the check
// queue's time), and the main thread's share of it, the status hop (under
// 1 ms); building the Help menu (under 2 ms); the update card from
// `presentCard` to its first drawn frame (under 30 ms) and the toast (under
// 15 ms); `isInUse` as the check queue asks it (under 50 µs). Run by hand in
// the Release build.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "BenchSupport.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/updater/Experience.hpp"
#include "Orvelline/updater/UpdateState.hpp"
#include "Orvelline/updater/Menus.hpp"
#include "Orvelline/updater/QVUpdate.hpp"
#include "platform/defaults/Plist.hpp"
#include "platform/net/UpdateServiceHost.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Menu.hpp"

using namespace orv;
namespace qv = orv::QVUpdate;
namespace fs = platform::fs;

namespace {

void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    benchScratchMac("updater");
    (void)platform::ui::Application::shared();
    // An installed copy of v1.0 (100) and a feed that publishes the same build.
    const std::string bundle = fs::home() + "/Applications/Orvelline.app";
    platform::ValueDict info{{"CFBundleIdentifier", platform::Value(std::string("com.zentrova.orvelline"))},
                             {"CFBundleName", platform::Value(std::string("Orvelline"))},
                             {"CFBundleShortVersionString", platform::Value(std::string("1.0"))},
                             {"CFBundleVersion", platform::Value(std::string("100"))}};
    must(fs::writeAtomic(bundle + "/Contents/Info.plist", platform::plist::encodeXml(platform::Value(info)), 0644));
    qv::appKey = "orvelline";
    qv::testing::setRunningBundle(bundle);
    const std::string service = platform::net::siminternet::updateServiceFolder();
    if (service.empty() || !fs::makeDirs(service + "/orvelline", 0700)) std::abort();
    must(fs::writeAtomic(service + "/orvelline/appcast.json",
                         R"({"version":"1.0","build":100,"url":"https://updates.zentrova.com/orvelline/A.zip",)"
                         R"("sha256":")" + std::string(64, 'a') + R"(","pubdate":"2026-12-01T10:00:00Z"})",
                         0600));
    QVMenuController::shared(); // the status line's link in front of the status hook
    QVUpdateExperience::adopt("Orvelline", std::nullopt, Theme::gold(), [] { return false; }, false);
}

// Runs what is due on the main loop now.
void turnMainLoop() { platform::MainLoop::runFor(0); }

void BM_AutomaticCheckFindingNothingNew(benchmark::State& state) {
    setUp();
    for (auto _ : state) {
        if (!qv::checkNow(false)) std::abort();
        while (qv::isChecking()) std::this_thread::sleep_for(std::chrono::microseconds(50));
        state.PauseTiming();
        turnMainLoop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AutomaticCheckFindingNothingNew)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StatusHopOnTheMainThread(benchmark::State& state) {
    setUp();
    for (auto _ : state) {
        state.PauseTiming();
        qv::detail::status("checked 10:00am · up to date · build 100 is the newest published");
        state.ResumeTiming();
        turnMainLoop();
    }
}
BENCHMARK(BM_StatusHopOnTheMainThread)->Unit(benchmark::kMicrosecond);

void BM_HelpMenu(benchmark::State& state) {
    setUp();
    for (auto _ : state)
        benchmark::DoNotOptimize(QVStandard::helpMenu("Orvelline", std::string("https://zentrova.com/orvelline"),
                                                      std::string("support@zentrova.com"), std::nullopt));
}
BENCHMARK(BM_HelpMenu)->Unit(benchmark::kMicrosecond);

void BM_CardToFirstFrame(benchmark::State& state) {
    setUp();
    for (auto _ : state) {
        QVUpdateExperience::presentCard("9.9.9", true);
        const auto card = QVUpdateExperience::cardWindow();
        if (!card) std::abort();
        benchmark::DoNotOptimize(card->renderBitmap(2));
        state.PauseTiming();
        QVUpdateExperience::dismissCard();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CardToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_ToastToFirstFrame(benchmark::State& state) {
    setUp();
    for (auto _ : state) {
        QVUpdateToastPanel::show("Orvelline", "9.9.9", std::nullopt);
        for (int turn = 0; turn < 8 && !QVUpdateToastPanel::panel(); ++turn) turnMainLoop();
        const auto toast = QVUpdateToastPanel::panel();
        if (!toast) std::abort();
        benchmark::DoNotOptimize(toast->renderBitmap(2));
        state.PauseTiming();
        QVUpdateToastPanel::dismiss();
        turnMainLoop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ToastToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_IsInUseFromTheCheckQueue(benchmark::State& state) {
    setUp();
    // The app was in use; the reading goes on to the idle time and the
    // power assertions, its longest path.
    QVUpdateExperience::testing::setSnapshot(true);
    for (auto _ : state) benchmark::DoNotOptimize(QVUpdateExperience::isInUse());
    QVUpdateExperience::testing::setSnapshot(false);
}
BENCHMARK(BM_IsInUseFromTheCheckQueue)->Unit(benchmark::kMicrosecond)->Threads(1);

} // namespace

BENCHMARK_MAIN();
