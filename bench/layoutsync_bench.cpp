// Layout sync on a 60-item bar: the moves for 40 shared icons in full
// reversal (under 0.5 ms); `liveMain` on a census already taken (under 3 ms);
// `noteEdit` on the main thread with a followed layout that has an order,
// the write left out (under 1 ms); `adoptIfNeeded` of a 60-entry plan with
// records, the save included (under 10 ms); planning a row pass, the walk
// left out (under 5 ms); planning an order pass of 40 shared icons (under
// 3 ms); a drift check with nothing to do (under 2 ms); a revision check
// that pulls nothing (under 1 ms of the main thread); `profiles()` with 20
// named layouts (under 1 ms); the verb's "order" (under 10 ms of the main
// thread); the idle clock armed and waiting an hour with the person at the
// Mac (one wake-up a minute, no other timer). Run by hand in the Release build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include "BenchOwnItems.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/StageKeys.hpp"
#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/layoutsync/LayoutPolling.hpp"
#include "Orvelline/layoutsync/LayoutRealize.hpp"
#include "Orvelline/layoutsync/LayoutSync.hpp"
#include "Orvelline/layoutsync/LayoutSyncServices.hpp"
#include "Orvelline/profiles/EditCarry.hpp"
#include "Orvelline/restore/StageOrder.hpp"
#include "platform/events/Events.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

using namespace orv;
namespace LS = orv::LayoutSync;

namespace {

std::vector<BarItem> gCensus;
std::vector<std::string> gStage; // the live Main Stage's keys

std::vector<std::string> numbered(const std::string& prefix, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
    return out;
}

void publishFromStudio(IconPlan plan, std::optional<std::vector<std::string>> order,
                       std::optional<LS::MoveRecords> moves = std::nullopt) {
    LS::AccountLayout l;
    l.plan = std::move(plan);
    l.editedAt = 1780000000;
    l.editedOn = "STUDIO-0000";
    l.editedOnName = "Studio";
    l.mainOrder = std::move(order);
    l.moves = std::move(moves);
    if (!LS::write(l)) std::abort();
}

void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    benchScratchMac("layoutsync");
    SUPPORT_DIR = platform::fs::tempDir() + "orv-layoutsync-bench-support";
    platform::fs::makeDirs(SUPPORT_DIR, 0700);
    benchCrowdBar("layoutsync", 60, [](int k) {
        platform::ws::ItemSpec s;
        s.description = k == 0 ? "Bench main" : "Bench extra";
        s.content = 16;
        return s;
    });
    benchOwnDividerOnBar();
    // Layout files written at once; nothing uploads, nothing pulls.
    LayoutSyncServices::onVaultQueue = [](std::function<void()> block) { block(); };
    LayoutSyncServices::backupNow = nullptr;
    LayoutSyncServices::applyDivider = nullptr;
    LayoutSyncServices::pullAccount = [](const std::string&, bool, std::function<void(bool)> done) { done(false); };
    LayoutSyncServices::pullFailures = [] { return 0; };
    AccountGate::isOpen = true;

    gCensus = Census::menuBarItems();
    IconPlan plan;
    for (const auto& p : Census::placed(gCensus))
        if (!p.ours && !p.bundle.empty()) plan.show.push_back(p.bundle);
    if (!plan.save(false)) std::abort();
    const auto live = StageOrder::liveMain(gCensus);
    if (!live) std::abort();
    for (const auto& s : *live) gStage.push_back(s.key);
}

void BM_MovesFullReversalOf40(benchmark::State& state) {
    const auto current = numbered("com.example.app#", 40);
    auto target = current;
    std::reverse(target.begin(), target.end());
    for (auto _ : state) benchmark::DoNotOptimize(StageOrder::moves(current, target));
}
BENCHMARK(BM_MovesFullReversalOf40)->Unit(benchmark::kMicrosecond);

void BM_LiveMainOfATakenCensus(benchmark::State& state) {
    setUp();
    for (auto _ : state) benchmark::DoNotOptimize(StageOrder::liveMain(gCensus));
    state.counters["stage"] = double(gStage.size());
}
BENCHMARK(BM_LiveMainOfATakenCensus)->Unit(benchmark::kMillisecond);

void BM_NoteEditFollowingAnOrder(benchmark::State& state) {
    setUp();
    publishFromStudio(IconPlan::load(), gStage);
    const auto queued = LayoutSyncServices::onVaultQueue;
    LayoutSyncServices::onVaultQueue = [](std::function<void()>) {}; // the write left out
    const IconPlan plan = IconPlan::load();
    const auto moves = DisplayProfiles::personMoves(IconPlan{}, plan);
    for (auto _ : state) LS::noteEdit(plan, 1780000100, std::nullopt, false, moves);
    LayoutSyncServices::onVaultQueue = queued;
}
BENCHMARK(BM_NoteEditFollowingAnOrder)->Unit(benchmark::kMicrosecond);

void BM_AdoptSixtyEntriesWithRecords(benchmark::State& state) {
    setUp();
    IconPlan theirs;
    theirs.show = numbered("com.example.shown", 30);
    theirs.hide = numbered("com.example.hidden", 20);
    theirs.alwaysHide = numbered("com.example.always", 10);
    LS::MoveRecords records;
    for (const auto& m : LS::everyPlacement(theirs)) records[m.id] = {"keep", m.after, 1779999000};
    publishFromStudio(theirs, std::nullopt, records);
    IconPlan mine;
    mine.show = theirs.alwaysHide;
    mine.hide = theirs.show;
    mine.alwaysHide = theirs.hide;
    for (auto _ : state) {
        state.PauseTiming();
        if (!mine.save(false)) std::abort();
        state.ResumeTiming();
        benchmark::DoNotOptimize(LS::adoptIfNeeded("bench-setup", "bench", true));
    }
    if (!IconPlan::load().hide.empty()) std::abort(); // every record put its entry on the Main Stage
}
BENCHMARK(BM_AdoptSixtyEntriesWithRecords)->Unit(benchmark::kMillisecond);

void BM_PlanRowPassOf60(benchmark::State& state) {
    setUp();
    // Half the bench apps planned for Row 1, so the pass has items to move.
    IconPlan plan;
    int n = 0;
    for (const auto& p : Census::placed(gCensus))
        if (!p.ours && !p.bundle.empty()) (n++ % 2 ? plan.hide : plan.show).push_back(p.bundle);
    if (!plan.save(false)) std::abort();
    size_t moving = 0;
    for (auto _ : state) {
        auto pass = LS::planRowPass(gCensus);
        moving = pass ? pass->order.size() : 0;
        benchmark::DoNotOptimize(pass);
    }
    state.counters["moving"] = double(moving);
}
BENCHMARK(BM_PlanRowPassOf60)->Unit(benchmark::kMillisecond);

void BM_PlanOrderPassOf40Shared(benchmark::State& state) {
    // Forty shared icons in a scrambled order against the published one, ten
    // icons on each side that the other lacks; the hidden ones taken out first.
    const auto target = numbered("com.example.app#", 50);
    std::vector<std::string> current(target.begin(), target.begin() + 40);
    for (size_t i = 0; i + 7 < current.size(); i += 7) std::swap(current[i], current[i + 7]);
    for (const auto& k : numbered("com.example.here#", 10)) current.push_back(k);
    const std::set<std::string> hidden = {"com.example.app#45", "com.example.app#46"};
    for (auto _ : state) benchmark::DoNotOptimize(StageOrder::moves(current, StageOrder::without(target, hidden)));
}
BENCHMARK(BM_PlanOrderPassOf40Shared)->Unit(benchmark::kMicrosecond);

void BM_DriftCheckNothingToDo(benchmark::State& state) {
    setUp();
    publishFromStudio(IconPlan::load(), gStage);
    LS::resetRealizationForTests();
    LS::followOrderIfDrifted(gCensus); // the baseline
    for (auto _ : state) LS::followOrderIfDrifted(gCensus);
    if (LS::realization().realizePending) std::abort(); // nothing to do means nothing armed
}
BENCHMARK(BM_DriftCheckNothingToDo)->Unit(benchmark::kMicrosecond);

void BM_RevisionCheckPullingNothing(benchmark::State& state) {
    setUp();
    // The person is at the Mac; the account answers "unchanged".
    platform::events::personEvent(platform::events::Event::keyboard(nullptr, 49, true));
    platform::events::personEvent(platform::events::Event::keyboard(nullptr, 49, false));
    LS::checkTick(); // "use", then every check is "check"
    for (auto _ : state) LS::checkTick();
    LS::resetPollingForTests();
}
BENCHMARK(BM_RevisionCheckPullingNothing)->Unit(benchmark::kMicrosecond);

void BM_ProfilesOfTwenty(benchmark::State& state) {
    setUp();
    LS::NamedLayouts named;
    for (int i = 0; i < 20; ++i)
        named.layouts[std::string("a").append(std::to_string(1000000 + i))] = LS::NamedLayout{"Layout " + std::to_string(20 - i), 5, {}, {}};
    if (!LS::writeNamed(named)) std::abort();
    for (auto _ : state) benchmark::DoNotOptimize(LS::profiles());
    platform::fs::removeFile(LS::namedPath());
}
BENCHMARK(BM_ProfilesOfTwenty)->Unit(benchmark::kMicrosecond);

void BM_VerbOrderOn60(benchmark::State& state) {
    setUp();
    publishFromStudio(IconPlan::load(), gStage);
    for (auto _ : state) LS::answerVerb("order", "", [](const std::string& s, bool) { benchmark::DoNotOptimize(s); });
}
BENCHMARK(BM_VerbOrderOn60)->Unit(benchmark::kMillisecond);

void personTypes() {
    platform::events::personEvent(platform::events::Event::keyboard(nullptr, 49, true));
    platform::events::personEvent(platform::events::Event::keyboard(nullptr, 49, false));
}

// A count, not a duration: an hour of virtual time with the realization armed
// while the person keeps using the Mac, so the clock only waits.
void BM_IdleClockArmedAndWaiting(benchmark::State& state) {
    setUp();
    LS::resetRealizationForTests();
    personTypes();
    platform::Clock::advance(120); // any earlier chain has run out
    const size_t before = platform::MainLoop::pendingCount();
    size_t mostBeside = 0;
    int wakes = 0;
    for (auto _ : state) {
        // Each arm starts a new chain; the last one's pending tick runs once,
        // finds itself stale and ends within the first minute.
        personTypes();
        LS::armRealize();
        platform::Clock::advance(25);
        const int first = LS::realization().realizeWaits;
        for (int minute = 0; minute < 60; ++minute) {
            personTypes();
            platform::Clock::advance(60);
            const size_t now = platform::MainLoop::pendingCount();
            if (minute > 0) mostBeside = std::max(mostBeside, now > before + 1 ? now - before - 1 : 0);
        }
        wakes = LS::realization().realizeWaits - first;
        if (!LS::realization().realizePending) {
            std::fprintf(stderr, "the realization stopped waiting (no Accessibility grant in the scratch Mac?)\n");
            std::abort();
        }
    }
    LS::resetRealizationForTests();
    state.counters["wakeUpsPerMinute"] = wakes / 60.0;
    state.counters["timersBesideIt"] = double(mostBeside);
}
BENCHMARK(BM_IdleClockArmedAndWaiting)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
