// The board panel on a 60-item bar: opening it (a fresh census, the content
// built, the panel placed and shown) to its first drawn frame, target under
// 50 ms; and one tile drop on it through the row move: the plan saved, the
// real item Command-dragged and read back, and the board rebuilt. Its
// counters give the main thread's CPU time from the drop to the drag's first
// press being posted (target under 5 ms), as a listen-only tap sees the
// press. The drop's deliberate waits run on the virtual clock and cost
// nothing here. Run by hand in the Release build.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <thread>

#include "BenchOwnItems.hpp"
#include "Orvelline/barstate/HandMoves.hpp"
#include "Orvelline/boards/BucketController.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/curtain/HideItem.hpp"
#include "Orvelline/foundation/EscapablePanel.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "platform/host/Host.hpp"
#include "platform/events/Events.hpp"
#include "platform/runloop/MainLoop.hpp"

using namespace orv;

namespace {

void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    benchScratchMac("boardpanel");
    SUPPORT_DIR = platform::fs::tempDir() + "orv-boardpanel-bench-support";
    platform::fs::makeDirs(SUPPORT_DIR, 0700);
    benchCrowdBar("boardpanel", 60, [](int k) {
        platform::ws::ItemSpec s;
        s.description = "Bench " + std::to_string(k);
        s.content = 16;
        return s;
    });
    benchOwnDividerOnBar();
    HideItem::setCollapsed(false);
}

void BM_OpenBoardToFirstFrame(benchmark::State& state) {
    setUp();
    auto& board = BucketController::shared();
    for (auto _ : state) {
        state.PauseTiming();
        board.resetForTests();
        BucketModel::resetForTests(); // no cached snapshot: the open reads the bar
        platform::MainLoop::runFor(0.5); // the previous open's background census lands
        state.ResumeTiming();
        board.open(nullptr);
        benchmark::DoNotOptimize(board.panel()->renderBitmap());
    }
    state.counters["tiles"] = double(board.tiles().size());
    board.resetForTests();
}
BENCHMARK(BM_OpenBoardToFirstFrame)->Unit(benchmark::kMillisecond);

double threadCpuMs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Each iteration drops the same tile at two places on the Main Stage.
void BM_TileDropThroughTheRowMove(benchmark::State& state) {
    setUp();
    // The main thread's CPU clock, read by the tap's thread at the first press
    // each drop posts.
    clockid_t mainCpu{};
    pthread_getcpuclockid(pthread_self(), &mainCpu);
    std::atomic<double> pressCpu{-1};
    std::atomic<bool> armed{false};
    auto tap = platform::events::EventTap::create(
        platform::events::TapLocation::Session, platform::events::TapPlacement::Tail,
        platform::events::TapOptions::ListenOnly, platform::events::maskBit(platform::events::EventType::LeftMouseDown),
        [&](platform::events::EventType, const platform::events::Event& e) -> std::optional<platform::events::Event> {
            if (armed.exchange(false)) pressCpu = threadCpuMs(mainCpu);
            return e;
        });
    std::thread tapThread;
    if (tap) tapThread = std::thread([tap] { tap->run(); });
    double toPressTotal = 0;
    int64_t pressesSeen = 0;
    auto& board = BucketController::shared();
    board.resetForTests();
    board.open(nullptr);
    if (board.tiles().size() < 10) return state.SkipWithError("the board shows too few tiles");
    // An item right of the notch, clear of the items macOS pushed off the bar.
    std::string identity;
    for (const auto& t : board.tiles())
        if (t.item.onBar && t.item.x > 900 && t.item.x < 1200 && t.item.bundle != "com.apple.controlcenter")
            identity = BucketModel::identity(t.item);
    if (identity.empty()) return state.SkipWithError("no tile right of the notch");
    int64_t drops = 0, landed = 0;
    for (auto _ : state) {
        for (int slot : {4, 8}) {
            state.PauseTiming();
            HandMoves::lastSyntheticMoveAt = HandMoves::distantPast;
            pressCpu = -1;
            const double start = threadCpuMs(mainCpu);
            armed = true;
            state.ResumeTiming();
            board.move(identity, PlanSide::keep, slot);
            ++drops;
            armed = false;
            if (pressCpu >= 0) {
                toPressTotal += pressCpu - start;
                ++pressesSeen;
            }
            landed += board.lastNote().empty();
        }
    }
    if (tap) {
        tap->invalidate();
        tapThread.join();
    }
    state.counters["landed"] = benchmark::Counter(double(landed) / double(drops ? drops : 1));
    state.counters["cpu_ms_to_press"] = pressesSeen ? toPressTotal / double(pressesSeen) : -1;
    state.SetItemsProcessed(drops);
    board.resetForTests();
}
BENCHMARK(BM_TileDropThroughTheRowMove)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
