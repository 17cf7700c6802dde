#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/HangRecovery.hpp"
#include "Orvelline/foundation/MainStack.hpp"
#include "Orvelline/foundation/Responsiveness.hpp"
#include "Orvelline/foundation/StallLedger.hpp"
#include "Orvelline/foundation/StallWatch.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/sampler/StackSampler.hpp"
#include "tests/foundation/WatchdogRig.hpp"
#include "tests/support/Patience.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
namespace fs = platform::fs;

// Named frames of the test image for the photographs to show.
// (Bodies of some size, so that addresses a few bytes in still lie inside them.)
__attribute__((noinline)) void stallWatchTestInner() {
    volatile int sink = 0;
    for (int i = 0; i < 16; ++i) sink = sink + i;
}
__attribute__((noinline)) void stallWatchTestOuter() {
    volatile int sink = 0;
    for (int i = 0; i < 16; ++i) sink = sink * 3 + i;
}

std::atomic<bool> gFrozenEntered{false};
// The main thread's stand-in for a freeze: spins until released.
__attribute__((noinline)) void stallTestFrozenMainThread(const bool& release) {
    gFrozenEntered = true;
    // The compiler's own atomic load, never a library call: this function
    // stays the innermost frame however little the tests are optimised.
    while (!__atomic_load_n(&release, __ATOMIC_ACQUIRE)) {
        asm volatile("" ::: "memory");
    }
}

namespace {

uint64_t addressIn(void (*fn)(), int offset) { return reinterpret_cast<uint64_t>(fn) + offset; }

// A stall watch on a scripted clock: the main thread answers at `answerAt`
// (uptime seconds); every wait jumps straight to its end or to the answer.
struct WatchRig {
    double now = 1000;
    double answerAt = std::numeric_limits<double>::infinity();
    std::vector<platform::Block> posted;
    std::vector<std::pair<std::string, std::string>> lines;
    int relaunches = 0;
    bool captureWorks = true;
    int captures = 0;
    std::vector<std::string> sampled;
    std::unique_ptr<StallWatch> watch;

    WatchRig() {
        SUPPORT_DIR = fs::tempDir() + "support";
        MainStack::remember();
        StallWatch::Hooks h;
        h.uptime = [this] { return now; };
        h.wallNow = [this] { return 1'780'000'000 + now; };
        h.postMain = [this](platform::Block b) { posted.push_back(std::move(b)); };
        h.wait = [this](MainAnswer& a, double s) {
            const double end = s < 0 ? answerAt : now + s;
            if (answerAt <= end) {
                now = std::max(now, answerAt);
                for (auto& b : posted) b();
                posted.clear();
                return a.waitFor(0);
            }
            now = end;
            return false;
        };
        h.capture = [this](uint64_t* buf, int max) {
            ++captures;
            if (!captureWorks || max < 3) return 0;
            buf[0] = addressIn(stallWatchTestInner, 2);
            buf[1] = addressIn(stallWatchTestOuter, 3);
            buf[2] = reinterpret_cast<uint64_t>(&::write) + 1; // a system library frame
            return 3;
        };
        h.startSampler = [this](const std::string& path) {
            sampled.push_back(path);
            return fs::writeAtomic(path, "sample").ok;
        };
        h.relaunch = [this] { ++relaunches; };
        h.record = [this](const std::string& id, const std::string& detail) { lines.emplace_back(id, detail); };
        watch = std::make_unique<StallWatch>(h);
    }

    // One probe against a main thread that answers after `seconds`.
    void stall(double seconds) {
        answerAt = now + seconds;
        watch->probe();
    }
    std::vector<std::string> idsOf() const {
        std::vector<std::string> ids;
        for (const auto& l : lines) ids.push_back(l.first);
        return ids;
    }
};

using Ids = std::vector<std::string>;

long msIn(const std::string& sentence) {
    const std::string lead = "the main thread did not answer for ";
    if (sentence.rfind(lead, 0) != 0) return -1;
    return std::stol(sentence.substr(lead.size()));
}

} // namespace

// A menu opened from a main-queue block tracks with the main queue held; the
// main thread still turns its loop, so the watch must hear it answer there
// and never take an open menu for a hang.
TEST(StallWatchProbe, AMainThreadTrackingAMenuInsideAQueuedBlockAnswers) {
    std::vector<std::string> ids;
    std::mutex idsLock;
    std::atomic<int> relaunches{0};
    StallWatch::Hooks h;
    h.capture = [](uint64_t*, int) { return 0; };
    h.startSampler = [](const std::string&) { return false; };
    h.relaunch = [&] { ++relaunches; };
    h.record = [&](const std::string& id, const std::string&) {
        std::lock_guard lk(idsLock);
        ids.push_back(id);
    };
    StallWatch watch(h);
    std::atomic<bool> probed{false};
    bool tracked = false;
    std::thread prober;
    platform::MainLoop::post([&] {
        platform::MainLoop::enterTracking();
        prober = std::thread([&] {
            watch.probe();
            probed = true;
        });
        orvtest::Patience patience(40);
        while (!probed && patience.left()) platform::MainLoop::runFor(0.01);
        platform::MainLoop::leaveTracking();
        tracked = true;
    });
    orvtest::Patience patience;
    while (!(tracked && probed) && patience.left()) platform::MainLoop::runFor(0.01);
    if (prober.joinable()) prober.join();
    ASSERT_TRUE(tracked);
    EXPECT_EQ(relaunches, 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "main.hang"), 0);
}

TEST(StallWatchProbe, AShortBlockIsNotAStall) {
    WatchRig rig;
    rig.stall(0.1);
    EXPECT_TRUE(rig.lines.empty());
    EXPECT_EQ(rig.captures, 0);
    EXPECT_TRUE(rig.watch->stalls().empty());
}

TEST(StallWatchProbe, ASecondLongBlockIsOneStallWithItsStack) {
    WatchRig rig;
    rig.stall(1.0);
    ASSERT_EQ(rig.idsOf(), (Ids{"main.stall", "main.stack"}));
    const std::string sample = SUPPORT_DIR + "/stalls/stall-";
    EXPECT_EQ(rig.lines[0].second.rfind("the main thread did not answer for 1000 ms; sampled to " + sample, 0), 0u)
        << rig.lines[0].second;
    EXPECT_EQ(rig.captures, 8); // 0.25 s, then one every 0.1 s
    const std::string& stack = rig.lines[1].second;
    EXPECT_EQ(stack.rfind("8 of 8 stacks: stallWatchTestInner() + 2 < stallWatchTestOuter()", 0), 0u) << stack;
    const auto stalls = rig.watch->stalls();
    ASSERT_EQ(stalls.size(), 1u);
    EXPECT_DOUBLE_EQ(stalls[0].ms, 1000);
    EXPECT_EQ(rig.relaunches, 0);
}

TEST(StallWatchProbe, TheFreezeLimitDecidesBetweenStallAndRelaunch) {
    WatchRig twenty;
    twenty.stall(20);
    EXPECT_EQ(twenty.idsOf(), (Ids{"main.stall", "main.stack"}));
    EXPECT_EQ(twenty.relaunches, 0);

    WatchRig frozen;
    frozen.stall(31);
    EXPECT_EQ(frozen.idsOf(), (Ids{"main.hang", "main.stack", "main.stall", "main.stack"}));
    EXPECT_EQ(frozen.relaunches, 1);
    // 0.25 s of waiting, 29 steps of 0.1 s between 30 photographs, then 27 s.
    EXPECT_NEAR(msIn(frozen.lines[0].second), 30150, 1) << frozen.lines[0].second;
    EXPECT_NEAR(msIn(frozen.lines[2].second), 31000, 1);
    EXPECT_EQ(frozen.captures, 30);
}

// A quitting app stops its watch: the main thread that no longer answers is
// neither sampled, recorded nor relaunched.
TEST(StallWatchProbe, AStoppedWatchLetsAQuittingMainThreadGo) {
    WatchRig quitting;
    quitting.watch->stop();
    quitting.stall(31);
    EXPECT_TRUE(quitting.lines.empty());
    EXPECT_TRUE(quitting.sampled.empty());
    EXPECT_EQ(quitting.relaunches, 0);
}

// Photographs that fail must not keep a frozen app from its relaunch.
TEST(StallWatchProbe, AFreezeThatCannotBePhotographedIsStillRelaunched) {
    WatchRig rig;
    rig.captureWorks = false;
    rig.stall(40);
    EXPECT_EQ(rig.idsOf(), (Ids{"main.hang", "main.stall"})); // no stacks: no stack lines
    EXPECT_EQ(rig.relaunches, 1);
    EXPECT_EQ(rig.captures, 30);
}

TEST(StallWatchProbe, TheSamplingToolStartsAtMostOnceAMinute) {
    WatchRig rig;
    rig.stall(1);
    rig.now += 30;
    rig.stall(1);
    ASSERT_EQ(rig.sampled.size(), 1u);
    ASSERT_EQ(rig.idsOf(), (Ids{"main.stall", "main.stack", "main.stall", "main.stack"}));
    EXPECT_EQ(rig.lines[2].second, "the main thread did not answer for 1000 ms");
    rig.now += 60;
    rig.stall(1);
    EXPECT_EQ(rig.sampled.size(), 2u);
}

TEST(StallWatchProbe, KeepsTheLastFiftyStalls) {
    WatchRig rig;
    for (int i = 0; i < 52; ++i) rig.stall(0.5 + i * 0.01);
    const auto stalls = rig.watch->stalls();
    ASSERT_EQ(stalls.size(), 50u);
    EXPECT_NEAR(stalls.front().ms, 520, 1e-6);
}

TEST(StallWatchSampling, PrunesTheOldestSamplesBeforeANewOne) {
    WatchRig rig;
    const std::string dir = SUPPORT_DIR + "/stalls";
    ASSERT_TRUE(fs::makeDirs(dir));
    for (const char* name : {"stall-2025-01-01-000000.txt", "stall-2025-01-02-000000.txt",
                             "stall-2025-01-03-000000.txt", "stall-ledger.1.jsonl", "stall-ledger.jsonl"})
        ASSERT_TRUE(fs::writeAtomic(dir + "/" + name, "x"));
    const auto path = rig.watch->sampleIfDue();
    ASSERT_TRUE(path);
    auto names = fs::listNames(dir);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], "stall-2025-01-02-000000.txt");
    EXPECT_TRUE(fs::exists(dir + "/stall-ledger.jsonl"));
    EXPECT_EQ(fs::baseName(*path).size(), std::string("stall-2025-01-01-000000.txt").size());
    EXPECT_FALSE(rig.watch->sampleIfDue()); // within the minute
}

TEST(StallWatchSummary, WhereSummarisesTheCommonestStack) {
    EXPECT_FALSE(StallWatch::where_({}));
    EXPECT_EQ(StallWatch::where_({{}, {}, {}}), "3 stacks, none in Orvelline's own code (waiting on the system)");

    MainStack::remember();
    const uint64_t b = MainStack::imageBase();
    const uint64_t inner = addressIn(stallWatchTestInner, 2) - b;
    const uint64_t outer = addressIn(stallWatchTestOuter, 3) - b;
    // The key is the first four frames: these two stacks agree.
    const std::vector<uint64_t> a1{inner, outer, 1, 2, 99};
    const std::vector<uint64_t> a2{inner, outer, 1, 2, 77};
    const std::vector<uint64_t> other{outer};
    const auto summary = StallWatch::where_({a1, other, a2, {}});
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->rfind("2 of 4 stacks: stallWatchTestInner() + 2 < stallWatchTestOuter() + 3 < ", 0), 0u)
        << *summary;

    platform::sampler::setSymbolizerAvailable(false);
    EXPECT_EQ(StallWatch::where_({other, other}), "2 of 2 stacks: Orvelline+0x" + [&] {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lx", static_cast<unsigned long>(outer));
        return std::string(buf);
    }());
    platform::sampler::setSymbolizerAvailable(true);
}

TEST(StallWatchSummary, ShortensSymbolizerLines) {
    const std::string own = fs::baseName(platform::host::executablePath());
    struct Case {
        std::string line, shortened;
    } cases[] = {
        {"foo() (in " + own + ") + 12", "foo() + 12"},
        {"specialized static Bar::baz(int) (in " + own + ") (Bar.cpp:42)", "Bar::baz(int) Bar.cpp:42"},
        {"qux (in libc.so.6) + 3", "qux (in libc.so.6) + 3"},
        {"f(int) (in " + own + ") (notes)", "f(int) (notes)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MainStack::short_(c.line), c.shortened);
    }
}

TEST(StallWatchStart, ASecondStartStartsNoSecondLoop) {
    orvtest::VirtualTime vt;
    std::atomic<int> probes{0};
    StallWatch::Hooks h;
    h.postMain = [&](platform::Block b) {
        ++probes;
        b(); // answers at once
    };
    h.record = [](const std::string&, const std::string&) {};
    StallWatch watch(h);
    watch.start();
    watch.start();
    platform::Clock::advance(0.1);
    platform::Clock::advance(2.0);
    // Every 0.5 s from the start: three or four probes by now; a second loop would double them.
    EXPECT_GE(probes.load(), 3);
    EXPECT_LE(probes.load(), 4);
}

TEST(Responsiveness, HoldsOneActivityAndStartsTheWatch) {
    SUPPORT_DIR = fs::tempDir() + "support";
    EXPECT_FALSE(Responsiveness::napHeldOff());
    // The shared watch's probe loop would keep its queue busy for every later
    // test; the activity held would stand for the next run's start.
    struct StopsTheWatch {
        ~StopsTheWatch() {
            StallWatch::shared().stop();
            Responsiveness::resetForTests();
        }
    } stopsTheWatch;
    Responsiveness::start();
    const auto* first = Responsiveness::activity();
    Responsiveness::start();
    EXPECT_TRUE(Responsiveness::napHeldOff());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Responsiveness::activity(), first);
    EXPECT_EQ(first->options, 0x00EFFFFFu);
    EXPECT_EQ(first->reason, "Orvelline's menu-bar items answer a click at once");
    EXPECT_TRUE(MainStack::ready());
}

// The whole path on a really frozen main thread: both watchdogs notice it,
// photograph it in the function it is stuck in, the ledger records the hang,
// and the stall watch takes the relaunch path within the hourly budget. The
// watchdogs' clocks run compressed; the freeze and the photographs are real.
TEST(WatchdogsEndToEnd, AFrozenMainThreadIsNamedLoggedAndRelaunched) {
    SUPPORT_DIR = fs::tempDir() + "support";
    ASSERT_TRUE(fs::makeDirs(SUPPORT_DIR));
    orvtest::RecordingLauncher launcher;
    MainStack::remember();

    std::mutex linesLock;
    std::vector<std::pair<std::string, std::string>> lines;
    std::vector<std::string> relaunchLog;
    std::atomic<double> watchClock{5000};
    StallWatch::Hooks wh;
    wh.uptime = [&] { return watchClock.load(); };
    wh.wait = [&](MainAnswer& a, double s) {
        if (s < 0) return a.waitFor(-1);
        if (a.waitFor(std::min(s, 0.002))) return true;
        watchClock = watchClock + s;
        return false;
    };
    wh.startSampler = [](const std::string&) { return false; };
    wh.relaunch = [&] {
        HangRecovery::relaunch(HangRecovery::ledgerPath(), "/Applications/Orvelline.app",
                               [&](const std::string& l) { relaunchLog.push_back(l); });
    };
    wh.record = [&](const std::string& id, const std::string& detail) {
        std::lock_guard<std::mutex> l(linesLock);
        lines.emplace_back(id, detail);
    };
    StallWatch watch(wh);

    StallLedgerConfig cfg;
    cfg.homeOverride = fs::tempDir() + "ledger";
    std::atomic<uint64_t> ledgerClock{1'000'000'000};
    StallLedger::Hooks lh;
    lh.nowNs = [&] { return ledgerClock.load(); };
    lh.sleepNs = [](uint64_t) {};
    lh.traced = [] { return false; };
    lh.spawnThread = false;
    StallLedger ledger(cfg, lh);
    ledger.startWatch(); // on the main thread: it knows which thread to photograph

    bool release = false;
    std::atomic<bool> probeDone{false}, ledgerHang{false}, stopLedger{false};
    std::thread prober([&] {
        while (!gFrozenEntered) std::this_thread::yield();
        watch.probe();
        probeDone = true;
    });
    std::thread ledgerDriver([&] {
        while (!gFrozenEntered) std::this_thread::yield();
        const uint64_t start = ledgerClock;
        while (!stopLedger) {
            ledgerClock += ledger.watchTurn();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            if (!ledgerHang && ledgerClock - start > 2'300'000'000ull) ledgerHang = true;
        }
    });
    std::thread releaser([&] {
        while (launcher.ended.load() == 0 || !ledgerHang) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        __atomic_store_n(&release, true, __ATOMIC_RELEASE);
    });
    stallTestFrozenMainThread(release);
    releaser.join();
    // Thawed: the main queue runs again and answers both watchdogs.
    const double deadline = platform::Clock::uptime() + 20;
    while (!probeDone && platform::Clock::uptime() < deadline) platform::MainLoop::runFor(0.01);
    platform::MainLoop::runFor(0.05);
    stopLedger = true;
    prober.join();
    ledgerDriver.join();
    ASSERT_TRUE(probeDone.load());

    // The stall watch: hang, stack naming the frozen function, relaunch, then the stall.
    std::vector<std::string> ids;
    for (const auto& l : lines) ids.push_back(l.first);
    ASSERT_EQ(ids, (std::vector<std::string>{"main.hang", "main.stack", "main.stall", "main.stack"}));
    EXPECT_EQ(lines[0].second.rfind("the main thread did not answer for 30", 0), 0u) << lines[0].second;
    EXPECT_NE(lines[1].second.find("stallTestFrozenMainThread("), std::string::npos) << lines[1].second;
    EXPECT_EQ(relaunchLog, std::vector<std::string>{"relaunching in the background to recover"});
    ASSERT_EQ(launcher.started.size(), 1u);
    EXPECT_EQ(launcher.started[0].back(), "/Applications/Orvelline.app");
    EXPECT_EQ(HangRecovery::readLedger(HangRecovery::ledgerPath()).size(), 1u);

    // The ledger: a hang record whose photograph names the frozen function.
    ledger.writePending();
    std::istringstream in(fs::readFile(ledger.ledgerPath()).value_or(""));
    std::string line;
    nlohmann::json hang;
    bool stallSeen = false;
    while (std::getline(in, line)) {
        auto r = nlohmann::json::parse(line);
        if (r["kind"] == "hang") hang = r;
        if (r["kind"] == "stall") stallSeen = true;
    }
    ASSERT_TRUE(hang.is_object());
    EXPECT_TRUE(hang["sampled"].get<bool>());
    EXPECT_NE(hang["top"].get<std::string>().find("stallTestFrozenMainThread("), std::string::npos) << hang.dump();
    EXPECT_NE(hang["ours"].dump().find("stallTestFrozenMainThread("), std::string::npos);
    EXPECT_TRUE(stallSeen);
}

// Old samples are deleted from the stalls folder: a link there must never
// lead the pruning into someone else's folder.
TEST(StallWatchSampling, NothingIsSampledIntoALinkedSupportFolder) {
    WatchRig rig;
    const std::string elsewhere = fs::home() + "/elsewhere-support";
    ASSERT_TRUE(fs::makeDirs(elsewhere + "/stalls"));
    const std::string saved = SUPPORT_DIR;
    SUPPORT_DIR = fs::home() + "/linked-support";
    ASSERT_EQ(::symlink(elsewhere.c_str(), SUPPORT_DIR.c_str()), 0);
    EXPECT_FALSE(rig.watch->sampleIfDue());
    SUPPORT_DIR = saved;
    EXPECT_TRUE(fs::listNames(elsewhere + "/stalls").empty());
}

TEST(StallWatchSampling, AStallsFolderThatIsALinkIsNotPrunedThrough) {
    WatchRig rig;
    const std::string elsewhere = fs::home() + "/elsewhere";
    ASSERT_TRUE(fs::makeDirs(elsewhere));
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(fs::writeAtomic(elsewhere + "/a-" + std::to_string(i), "keep"));
    }
    ASSERT_TRUE(fs::makeDirs(SUPPORT_DIR));
    ASSERT_EQ(::symlink(elsewhere.c_str(), (SUPPORT_DIR + "/stalls").c_str()), 0);
    EXPECT_FALSE(rig.watch->sampleIfDue());
    EXPECT_EQ(fs::listNames(elsewhere).size(), 30u);
}
