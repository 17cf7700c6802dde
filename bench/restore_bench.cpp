// One restore pass asked for by the person on a 60-item bar: the app's logo
// and two dividers plus 57 other items, three of them stranded at the left
// edge with nowhere to go, so each pass reads, drags and measures them
// again. Virtual time: the pass's settles and the drags' pauses cost
// nothing, what is left is the app's own work and the simulated Mac's
// answers (target under 20 ms). The same pass on the bar with nothing out
// of place is the baseline; on both, the default machine's five items that
// macOS never laid out are named, not dragged. postedPerPass counts the
// drags' events, each of which costs the simulated Mac what
// bench_simmac_bench's BM_PostedEvent measures. The main thread's CPU per
// pass, and its wall time, are split (the ...Split runs) into the app's own
// (app_cpu_ms, app_wall_ms) and the simulated Mac's (mac_cpu_ms,
// mac_wall_ms: its window server taking the drags and writing its files,
// the apps' Accessibility answers). Run by hand in the Release build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>

#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/restore/ItemDrag.hpp"
#include "Orvelline/restore/LaunchStage.hpp"
#include "Orvelline/restore/LayoutRestore.hpp"
#include "Orvelline/restore/StrandedItems.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/events/Events.hpp"
#include "platform/host/Host.hpp"

using namespace orv;

namespace {

constexpr int kOthers = 57;
constexpr int kStranded = 3;

platform::ws::WindowServer& server() { return platform::ws::WindowServer::shared(); }

int strandedOnBar() {
    int n = 0;
    for (const auto& r : StrandedItems::live()) n += r.onBar;
    return n;
}

void makeOwnItem(const std::string& autosave, const std::string& label, double length) {
    platform::ws::ItemRequest r;
    r.autosave = autosave;
    r.identifier = autosave;
    r.description = label;
    r.length = length;
    if (!server().createItem(platform::host::pid(), r)) {
        std::fprintf(stderr, "setup failed: could not make %s\n", autosave.c_str());
        std::exit(1);
    }
}

// The bar, with items as wide as makes exactly `stranded` of them overflow
// (and, under strandOverflow, freeze at the left edge).
void buildBar(int stranded) {
    // Items packed as tight as a person's squeeze setting puts them, so that
    // sixty fit right of the notch.
    namespace pd = platform::defaults;
    if (!pd::DomainFile::at(pd::domainPath(pd::kGlobalDomain, pd::Host::Current))
             ->write({{"NSStatusItemSpacing", platform::Value(int64_t(2))},
                      {"NSStatusItemSelectionPadding", platform::Value(int64_t(1))}}))
        std::abort();
    for (double content = 1; content <= 40; content += 0.25) {
        benchCrowdBar("restore", kOthers, [content](int) {
            platform::ws::ItemSpec s;
            s.description = "Bench item";
            s.content = content;
            return s;
        });
        platform::ws::WindowServer::ProcessInfo me;
        me.pid = platform::host::pid();
        me.bundleId = ORVELLINE_BUNDLE();
        me.name = "Orvelline";
        me.executablePath = platform::host::executablePath();
        must(server().registerProcess(me));
        OwnItems::seedPositions();
        makeOwnItem(OwnItems::logoName, "Orvelline", platform::ws::kSquareLength);
        makeOwnItem(OwnItems::separatorName, Curtain::dividerLabel, 8);
        makeOwnItem(OwnItems::separator2Name, Curtain::alwaysHiddenDividerLabel, 8);
        if (!server().setKnob("strandOverflow", "on").empty()) std::abort();
        const int n = strandedOnBar();
        if (n == stranded) return;
        if (n > stranded) break;
    }
    std::fprintf(stderr, "setup failed: no item width strands exactly %d items\n", stranded);
    std::exit(1);
}

void setUpOnce() {
    static const bool ready = [] {
        benchScratchMac("restore");
        SUPPORT_DIR = platform::fs::tempDir() + "orv-restore-bench-support";
        platform::fs::makeDirs(SUPPORT_DIR, 0700);
        // The person keeps the stage open: the pass has no curtain to close.
        if (!platform::Defaults::standard().set(LaunchStage::closedKey, platform::Value(false))) std::abort();
        Curtain::setCollapsed(false);
        return true;
    }();
    (void)ready;
}

// Runs passes to their end in virtual time; the futility memory is forgotten
// between passes (outside the timing) so every pass drags the stranded again.
// `split`: the main thread's time split into the app's and the simulated
// Mac's. Each entry into the simulated Mac then reads the thread's clocks,
// which on a machine without a fast clock are system calls on every thread
// (thousands a pass): the pass's own wall time is timed without it.
void runPasses(benchmark::State& state, int stranded, bool split) {
    setUpOnce();
    buildBar(stranded);
    size_t items = server().bar().items.size();
    LayoutRestore::Outcome last;
    size_t posted = 0;
    std::optional<MacShare> share;
    if (split) share.emplace();
    for (auto _ : state) {
        state.PauseTiming();
        ItemDrag::resetFutileForTests();
        StoredFile::remove(ItemDrag::futileStore()); // after the last pass's write, which lands behind
        platform::events::clearPostLog();
        bool done = false;
        state.ResumeTiming();
        if (share) share->begin();
        LayoutRestore::restore(true, [&](const LayoutRestore::Outcome& o) {
            last = o;
            done = true;
        });
        platform::Clock::advance(30);
        if (share) share->end();
        if (!done) {
            state.SkipWithError("the pass did not end within 30 virtual seconds");
            break;
        }
        state.PauseTiming();
        posted += platform::events::postLog().size();
        state.ResumeTiming();
    }
    // Each drag posts its pointer path through the simulated Mac, whose own
    // cost per event bench_simmac_bench's BM_PostedEvent measures.
    state.counters["postedPerPass"] = double(posted) / double(std::max<int64_t>(1, state.iterations()));
    const double passes = double(std::max<int64_t>(1, state.iterations()));
    if (share) {
        state.counters["app_cpu_ms"] = share->appMs() / passes;
        state.counters["mac_cpu_ms"] = share->simulatedMacMs() / passes;
        state.counters["app_wall_ms"] = share->appWallMs() / passes;
        state.counters["mac_wall_ms"] = share->simulatedMacWallMs() / passes;
    }
    state.counters["items"] = double(items);
    state.counters["strandedBefore"] = double(last.strandedBefore.size());
    state.counters["stillStranded"] = double(last.stillStranded.size());
    state.counters["orderFixes"] = double(last.orderFixed.size() + last.orderStillWrong.size());
}

void BM_RestorePassThreeStranded(benchmark::State& state) { runPasses(state, kStranded, false); }
BENCHMARK(BM_RestorePassThreeStranded)->Unit(benchmark::kMillisecond);

void BM_RestorePassThreeStrandedSplit(benchmark::State& state) { runPasses(state, kStranded, true); }
BENCHMARK(BM_RestorePassThreeStrandedSplit)->Unit(benchmark::kMillisecond);

void BM_RestorePassNothingOutOfPlace(benchmark::State& state) { runPasses(state, 0, false); }
BENCHMARK(BM_RestorePassNothingOutOfPlace)->Unit(benchmark::kMillisecond);

void BM_RestorePassNothingOutOfPlaceSplit(benchmark::State& state) { runPasses(state, 0, true); }
BENCHMARK(BM_RestorePassNothingOutOfPlaceSplit)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
