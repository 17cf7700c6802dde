// The board panel on a 60-item bar: opening it (a fresh census, the content
// built, the panel placed and shown) to its first drawn frame, target under
// 50 ms; and one tile drop on it through the row move: the plan saved, the
// real item Command-dragged and read back, and the board rebuilt. Its
// counters give the main thread's CPU time from the drop to the drag's first
// press being posted, as a listen-only tap sees the press: in all
// (cpu_ms_to_press), the simulated Mac's share (mac_cpu_ms_to_press: its
// window server, the other apps' Accessibility answers and the delivery of
// posted events, all of which run in other processes on a Mac) and the
// app's own (app_cpu_ms_to_press, target under 5 ms). The drop's deliberate
// waits run on the virtual clock and cost nothing here. Run by hand in the
// Release build.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BenchOwnItems.hpp"
#include "Orvelline/barstate/HandMoves.hpp"
#include "Orvelline/boards/BucketController.hpp"
#include "Orvelline/boards/RowMove.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/foundation/EscapablePanel.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "platform/host/Host.hpp"
#include "platform/events/Events.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/windowserver/ServerTime.hpp"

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
    Curtain::setCollapsed(false);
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
    // Two live peers on the Main Stage left of it, taken turn about, so every
    // drop moves the item. The slot indexes the row move's peers (the zone's
    // other tiles in the board's order), most of which macOS pushed off this
    // crowded bar: a slot naming one of those would fall through to the far
    // right end, beside the pinned Clock, where macOS accepts no item.
    const auto peerSlot = [&](const std::string& peer) -> std::optional<int> {
        int k = 0;
        for (const auto& t : board.tiles()) {
            const std::string id = BucketModel::identity(t.item);
            if (t.real != PlanSide::keep || id == identity) continue;
            if (id == peer) return k;
            ++k;
        }
        return std::nullopt;
    };
    std::vector<std::string> targets;
    for (const auto& t : board.tiles())
        if (t.real == PlanSide::keep && t.item.onBar && t.item.x > 900 && t.item.x < 1150 &&
            t.item.bundle != "com.apple.controlcenter" && BucketModel::identity(t.item) != identity)
            targets.push_back(BucketModel::identity(t.item));
    if (targets.size() < 2) return state.SkipWithError("fewer than two live peers right of the notch");
    targets.resize(2);

    // The main thread's CPU clock, read by the tap's thread at the first press
    // each drop posts, with the simulated Mac's share of it so far.
    clockid_t mainCpu{};
    pthread_getcpuclockid(pthread_self(), &mainCpu);
    platform::ws::serverTime::setCounting(true);
    const auto& macWork = platform::ws::serverTime::thisThread();
    std::atomic<double> pressCpu{-1}, pressMac{-1};
    std::atomic<int64_t> pressEntries{0};
    std::atomic<bool> armed{false};
    auto tap = platform::events::EventTap::create(
        platform::events::TapLocation::Session, platform::events::TapPlacement::Tail,
        platform::events::TapOptions::ListenOnly, platform::events::maskBit(platform::events::EventType::LeftMouseDown),
        [&](platform::events::EventType, const platform::events::Event& e) -> std::optional<platform::events::Event> {
            if (armed.exchange(false)) {
                pressEntries = macWork.entries();
                pressMac = double(macWork.spentNs()) / 1e6;
                pressCpu = threadCpuMs(mainCpu);
            }
            return e;
        });
    std::thread tapThread;
    if (tap) tapThread = std::thread([tap] { tap->run(); });
    // Each entry's two reads of the thread's CPU clock cost time of their own
    // (microseconds in a virtual machine), partly inside and partly outside
    // the counted time; measured on empty entries and taken out of both.
    double entryInside = 0, entryOutside = 0;
    {
        constexpr int n = 20000;
        const double cpu0 = threadCpuMs(mainCpu), mac0 = double(macWork.spentNs()) / 1e6;
        for (int i = 0; i < n; ++i) {
            const platform::ws::serverTime::Scope entry;
            benchmark::ClobberMemory();
        }
        const double mac = double(macWork.spentNs()) / 1e6 - mac0;
        entryInside = mac / n;
        entryOutside = (threadCpuMs(mainCpu) - cpu0 - mac) / n;
    }

    double toPressTotal = 0, toPressMac = 0;
    int64_t pressesSeen = 0, drops = 0, landed = 0;
    bool peerLost = false;
    for (auto _ : state) {
        for (const auto& target : targets) {
            state.PauseTiming();
            const auto slot = peerSlot(target);
            HandMoves::lastSyntheticMoveAt = HandMoves::distantPast;
            pressCpu = -1;
            const int64_t startEntries = macWork.entries();
            const double startMac = double(macWork.spentNs()) / 1e6;
            const double start = threadCpuMs(mainCpu);
            armed = bool(slot);
            state.ResumeTiming();
            if (!slot) {
                peerLost = true;
                break;
            }
            board.move(identity, PlanSide::keep, *slot);
            // The move answers later: the loop turns until it has.
            while (RowMove::underWay()) platform::MainLoop::runFor(0.005);
            ++drops;
            armed = false;
            if (pressCpu >= 0) {
                const double entries = double(pressEntries - startEntries);
                toPressTotal += pressCpu - start - entries * (entryInside + entryOutside);
                toPressMac += pressMac - startMac - entries * entryInside;
                ++pressesSeen;
            }
            landed += board.lastNote().empty();
        }
        if (peerLost) break;
    }
    if (tap) {
        tap->invalidate();
        tapThread.join();
    }
    platform::ws::serverTime::setCounting(false);
    board.resetForTests();
    if (peerLost) return state.SkipWithError("a peer left the board");
    state.counters["landed"] = benchmark::Counter(double(landed) / double(drops ? drops : 1));
    const double presses = double(pressesSeen ? pressesSeen : 1);
    state.counters["cpu_ms_to_press"] = pressesSeen ? toPressTotal / presses : -1;
    state.counters["mac_cpu_ms_to_press"] = pressesSeen ? toPressMac / presses : -1;
    state.counters["app_cpu_ms_to_press"] = pressesSeen ? (toPressTotal - toPressMac) / presses : -1;
    state.SetItemsProcessed(drops);
}
BENCHMARK(BM_TileDropThroughTheRowMove)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
