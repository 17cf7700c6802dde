#include <unistd.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <sstream>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvelline/foundation/StallLedger.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "tests/support/Patience.hpp"

using namespace orv;
using json = nlohmann::json;
namespace fs = platform::fs;

// A named function of the test image, standing in for a frame the main
// thread was stuck in.
// (A body of some size, so that the addresses a few bytes in still lie inside it.)
__attribute__((noinline)) void stallLedgerTestBusyFrame() {
    volatile int sink = 0;
    for (int i = 0; i < 16; ++i) sink = sink + i;
}

namespace {

constexpr uint64_t kMs = 1'000'000;

// A ledger on a hand-driven clock: the test turns the watch, answers the
// pings and decides what the photographs and the debugger check return.
struct LedgerRig {
    std::atomic<uint64_t> clock{1'000 * kMs};
    std::vector<platform::Block> posted;
    bool traced = false;
    int captures = 0;
    bool captureWorks = true;
    double slowPost = 0; // seconds a post takes; the answer comes within it
    bool mainIdle = false; // the main thread is parked in its loop
    int turns = 0;
    std::vector<std::string> arguments{"orvelline"};
    StallLedgerConfig config;
    std::unique_ptr<StallLedger> ledger;

    explicit LedgerRig(StallLedgerConfig c = {}, bool scratchHome = true) : config(std::move(c)) {
        static int rigs = 0;
        if (scratchHome && config.homeOverride.empty())
            config.homeOverride = fs::tempDir() + "ledger-home-" + std::to_string(++rigs);
        StallLedger::Hooks h;
        h.nowNs = [this] { return clock.load(); };
        h.wallNow = [] { return 1'780'000'000.1234; };
        h.sleepNs = [](uint64_t) {};
        h.postMain = [this](platform::Block b) {
            if (slowPost > 0) {
                advance(slowPost);
                b();
                return;
            }
            posted.push_back(std::move(b));
        };
        h.mainWaitsIdle = [this] { return mainIdle; };
        h.traced = [this] { return traced; };
        h.capture = [this](uint64_t* out, int max) {
            ++captures;
            if (!captureWorks || max < 2) return 0;
            out[0] = reinterpret_cast<uint64_t>(&stallLedgerTestBusyFrame) + 2;
            out[1] = reinterpret_cast<uint64_t>(&stallLedgerTestBusyFrame) + 3;
            return 2;
        };
        h.arguments = [this] { return arguments; };
        h.spawnThread = false;
        ledger = std::make_unique<StallLedger>(config, h);
    }

    void advance(double seconds) { clock += static_cast<uint64_t>(seconds * 1e9); }
    // The main thread answers every ping waiting for it.
    void answer() {
        auto blocks = std::move(posted);
        posted.clear();
        for (auto& b : blocks) b();
    }
    // Turns the watch until `seconds` have passed, sleeping as it asks.
    void run(double seconds, bool answering) {
        const uint64_t end = clock + static_cast<uint64_t>(seconds * 1e9);
        while (clock < end) {
            const uint64_t sleep = ledger->watchTurn();
            ++turns;
            clock += std::min<uint64_t>(sleep, end - clock);
            if (answering) answer();
        }
    }
    // Writes what is pending the way the writer does, off the main thread.
    // Normal running, then a main thread frozen for `seconds`, then normal again.
    void freeze(double before, double seconds, double after = 0.2) {
        run(before, true);
        answer();
        run(seconds, false);
        answer();
        run(after, true);
    }
    std::vector<json> records() {
        ledger->drainWriter(); // a hang record may be on its way already
        std::thread([this] { ledger->writePending(); }).join();
        std::vector<json> out;
        std::istringstream in(fs::readFile(ledger->ledgerPath()).value_or(""));
        std::string line;
        while (std::getline(in, line)) out.push_back(json::parse(line));
        return out;
    }
    static std::vector<json> ofKind(const std::vector<json>& all, const std::string& kind) {
        std::vector<json> out;
        for (const auto& r : all)
            if (r["kind"] == kind) out.push_back(r);
        return out;
    }
};

} // namespace

TEST(StallLedgerConfig, RefusesIntervalsOutOfRange) {
    struct Case {
        double ping, threshold, beat;
        std::optional<std::string> refusal;
    } cases[] = {
        {0.05, 0.25, 3600, std::nullopt},
        {0.004, 0.25, 3600, "pingInterval 0.004 s is outside 0.005 to 1 s"},
        {2, 4, 3600, "pingInterval 2.0 s is outside 0.005 to 1 s"},
        {0.05, 0.1, 3600, std::nullopt}, // exactly two pings
        {0.05, 0.09, 3600, "stallThreshold 0.09 s is outside two pings to 10 s"},
        {0.05, 20, 3600, "stallThreshold 20.0 s is outside two pings to 10 s"},
        {0.05, 0.25, 0.5, "heartbeatInterval 0.5 s is outside 1 s to a day"},
        {0.05, 0.25, NAN, "an interval is not a finite number"},
    };
    for (const auto& c : cases) {
        StallLedgerConfig cfg;
        cfg.pingInterval = c.ping;
        cfg.stallThreshold = c.threshold;
        cfg.heartbeatInterval = c.beat;
        EXPECT_EQ(StallLedgerFormat::validate(cfg), c.refusal) << c.ping << " " << c.threshold;
    }
    StallLedgerConfig bad;
    bad.pingInterval = 0.004;
    LedgerRig rig(bad);
    rig.ledger->startWatch();
    EXPECT_FALSE(rig.ledger->running());
    EXPECT_EQ(rig.ledger->cfgError(), "pingInterval 0.004 s is outside 0.005 to 1 s");
}

TEST(StallLedgerStart, SelfTestRunsNeverStartTheWatchUnlessRedirected) {
    StallLedgerConfig live;
    live.homeOverride = "";
    LedgerRig plain(live, false);
    plain.arguments = {"orvelline", "--selftest-menu-kit"};
    plain.ledger->startWatch();
    EXPECT_FALSE(plain.ledger->running());
    EXPECT_EQ(plain.ledger->folder(), fs::home() + "/Library/Application Support/Orvelline/stalls");

    LedgerRig redirected; // homeOverride set
    redirected.arguments = {"orvelline", "--selftest"};
    redirected.ledger->startWatch();
    EXPECT_TRUE(redirected.ledger->running());
    EXPECT_EQ(redirected.ledger->folder().rfind(fs::tempDir() + "ledger-home-", 0), 0u);

    StallLedgerConfig off;
    off.enabled = false;
    LedgerRig disabled(off);
    disabled.ledger->startWatch();
    EXPECT_FALSE(disabled.ledger->running());
}

TEST(StallLedgerStart, OneWatchThreadForTwoStarts) {
    StallLedgerConfig cfg;
    cfg.homeOverride = fs::tempDir() + "threads";
    // Threads inherit their creator's name: have the run loop's own helper
    // thread made by the main thread, not by the watch.
    platform::MainLoop::postAfter(3600, [] {});
    StallLedger ledger(cfg, {});
    ledger.startWatch();
    ledger.startWatch();
    EXPECT_TRUE(ledger.running());
    auto countWatchThreads = [] {
        int n = 0;
        for (const auto& task : fs::listNames("/proc/self/task")) {
            std::ifstream in("/proc/self/task/" + task + "/comm");
            std::string comm;
            std::getline(in, comm);
            if (comm == "stall-ledger.wa") ++n; // the writer queue's thread is "stall-ledger.wr"
        }
        return n;
    };
    // The thread names itself as it starts.
    for (orvtest::Patience patience; patience.left() && countWatchThreads() == 0;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(countWatchThreads(), 1);
}

TEST(StallLedgerWatch, QuickAnswersLeaveOnlyTheStartHeartbeat) {
    LedgerRig rig;
    rig.ledger->startWatch();
    rig.run(5.0, true);
    const auto all = rig.records();
    ASSERT_EQ(all.size(), 1u);
    const json& hb = all[0];
    EXPECT_EQ(hb["kind"], "heartbeat");
    EXPECT_EQ(hb["why"], "start");
    EXPECT_EQ(hb["pings"], 0);
    EXPECT_EQ(hb["ping_ms"], 50);
    EXPECT_EQ(hb["threshold_ms"], 250);
    EXPECT_EQ(hb["app"], "orvelline");
    EXPECT_EQ(hb["v"], 1);
    EXPECT_DOUBLE_EQ(hb["t"].get<double>(), 1780000000.123);
    EXPECT_FALSE(hb.contains("open_ms"));
    EXPECT_EQ(rig.captures, 0);
}

// A 3 s freeze: a hang record at 2 s, written at once, then a stall record
// with the same id when the main thread answers.
TEST(StallLedgerWatch, AFreezeGivesAHangThenAStallWithTheSameId) {
    LedgerRig rig;
    rig.ledger->startWatch();
    rig.run(1.0, true);
    rig.answer();
    rig.run(2.05, false); // frozen
    // The hang record is queued for an immediate write.
    auto all = rig.records();
    auto hangs = LedgerRig::ofKind(all, "hang");
    ASSERT_EQ(hangs.size(), 1u);
    const json hang = hangs[0];
    EXPECT_GE(hang["ms_seen"].get<int>(), 2000);
    EXPECT_LE(hang["ms_seen"].get<int>(), 2060);
    EXPECT_TRUE(hang["sampled"].get<bool>());
    EXPECT_EQ(hang["phase"], "launching");
    EXPECT_FALSE(hang.contains("ms"));
    EXPECT_FALSE(hang.contains("load"));
    EXPECT_NE(hang["top"].get<std::string>().find("stallLedgerTestBusyFrame()"), std::string::npos);
    EXPECT_EQ(hang["ours"], json::array({"stallLedgerTestBusyFrame()"})); // the repeat is folded
    EXPECT_EQ(rig.captures, 1); // one photograph at the onset

    rig.run(0.95, false);
    rig.answer();
    rig.run(0.1, true);
    all = rig.records();
    const auto stalls = LedgerRig::ofKind(all, "stall");
    ASSERT_EQ(stalls.size(), 1u);
    const json& stall = stalls[0];
    EXPECT_EQ(stall["id"], hang["id"]);
    EXPECT_GE(stall["ms_seen"].get<int>(), 2950);
    EXPECT_LE(stall["ms_seen"].get<int>(), 3060);
    EXPECT_GE(stall["ms"].get<int>(), stall["ms_seen"].get<int>());
    EXPECT_TRUE(stall["sampled"].get<bool>());
    EXPECT_GE(stall["load"]["cores"].get<int>(), 1);
    EXPECT_FALSE(stall.contains("_address"));
    EXPECT_EQ(rig.captures, 1);
}

// A main thread parked in its loop is not woken to answer: the watch takes
// the park as the answer, keeps its pace, and a main thread that gets busy
// is pinged again and its freeze recorded as before.
TEST(StallLedgerWatch, AnIdleMainThreadIsNotWokenAndABusyOneIsStillWatched) {
    StallLedgerConfig cfg;
    cfg.heartbeatInterval = 10;
    LedgerRig rig(cfg);
    rig.ledger->startWatch();
    rig.run(0.1, true);
    rig.mainIdle = true;
    rig.answer();
    rig.turns = 0;
    rig.run(5.0, false); // nobody answers: nobody is asked
    EXPECT_TRUE(rig.posted.empty());
    EXPECT_LE(rig.turns, 101) << "one look a ping interval, not a millisecond's";
    rig.mainIdle = false;
    rig.freeze(0.2, 0.6);
    rig.ledger->askHeartbeat();
    rig.run(0.06, true);
    const auto all = rig.records();
    const auto stalls = LedgerRig::ofKind(all, "stall");
    ASSERT_EQ(stalls.size(), 1u);
    EXPECT_GE(stalls[0]["ms_seen"].get<int>(), 600);
    EXPECT_LT(stalls[0]["ms_seen"].get<int>(), 700);
    const auto beats = LedgerRig::ofKind(all, "heartbeat");
    ASSERT_EQ(beats.size(), 2u);
    EXPECT_GT(beats[1]["pings"].get<int>(), 100); // the idle looks count as answered pings
}

// The late hook hears of each ping left unanswered past the threshold
// once, however long it stays open, and of no ping answered in time.
TEST(StallLedgerWatch, TheLateHookIsToldOncePerLatePing) {
    LedgerRig rig;
    int told = 0;
    rig.ledger->setLateHook([&told] { ++told; });
    rig.ledger->startWatch();
    rig.run(1.0, true);
    EXPECT_EQ(told, 0);
    rig.answer();
    rig.run(3.0, false); // frozen well past the hang limit
    EXPECT_EQ(told, 1);
    rig.answer();
    rig.freeze(0.5, 0.4);
    EXPECT_EQ(told, 2);
    rig.traced = true;
    rig.freeze(0.5, 0.4);
    EXPECT_EQ(told, 2) << "a debugger's pause is nobody's stall";
}

TEST(StallLedgerWatch, AShortStallGivesOnlyAStallRecord) {
    LedgerRig rig;
    rig.ledger->startWatch();
    rig.freeze(0.5, 0.6);
    const auto all = rig.records();
    EXPECT_TRUE(LedgerRig::ofKind(all, "hang").empty());
    const auto stalls = LedgerRig::ofKind(all, "stall");
    ASSERT_EQ(stalls.size(), 1u);
    EXPECT_GE(stalls[0]["ms_seen"].get<int>(), 600);
    EXPECT_LT(stalls[0]["ms_seen"].get<int>(), 700);
}

TEST(StallLedgerWatch, ALateAnswerBetweenWakesIsAStallWithoutASample) {
    LedgerRig rig;
    rig.ledger->startWatch();
    rig.ledger->watchTurn(); // start heartbeat, ping 1 sent
    rig.advance(0.3);        // the watch slept through the threshold
    rig.answer();
    rig.ledger->watchTurn();
    const auto stalls = LedgerRig::ofKind(rig.records(), "stall");
    ASSERT_EQ(stalls.size(), 1u);
    EXPECT_FALSE(stalls[0]["sampled"].get<bool>());
    EXPECT_EQ(stalls[0]["ours"], json::array());
    EXPECT_FALSE(stalls[0].contains("top"));
    EXPECT_EQ(stalls[0]["ms_seen"], 300);
    EXPECT_FALSE(stalls[0]["load"].contains("cpu")); // no onset reading
}

TEST(StallLedgerWatch, ADebuggerPausingTheMainThreadRecordsNothing) {
    LedgerRig rig;
    rig.traced = true;
    rig.ledger->startWatch();
    rig.freeze(0.2, 3.0);
    const auto all = rig.records();
    EXPECT_TRUE(LedgerRig::ofKind(all, "hang").empty());
    EXPECT_TRUE(LedgerRig::ofKind(all, "stall").empty());
    EXPECT_EQ(rig.captures, 0);
}

TEST(StallLedgerWatch, FailedPhotographsStillGiveRecords) {
    LedgerRig rig;
    rig.captureWorks = false;
    rig.ledger->startWatch();
    rig.freeze(0.2, 2.2);
    const auto all = rig.records();
    const auto hangs = LedgerRig::ofKind(all, "hang");
    ASSERT_EQ(hangs.size(), 1u);
    EXPECT_FALSE(hangs[0]["sampled"].get<bool>());
    EXPECT_FALSE(hangs[0].contains("top"));
    EXPECT_EQ(LedgerRig::ofKind(all, "stall").size(), 1u);
}

TEST(StallLedgerWatch, HeartbeatsCountAndReportTheOpenPing) {
    StallLedgerConfig cfg;
    cfg.heartbeatInterval = 10;
    LedgerRig rig(cfg);
    rig.ledger->startWatch();
    rig.freeze(1.0, 0.5, 0.5); // one stall
    rig.ledger->askHeartbeat();
    rig.run(0.06, true);
    rig.answer();
    rig.run(0.3, false); // a ping is open when the hourly beat comes
    rig.clock = rig.clock + 9 * 1'000'000'000ull;
    rig.ledger->watchTurn(); // (and this turn finds it hung)
    const auto all = rig.records();
    const auto beats = LedgerRig::ofKind(all, "heartbeat");
    ASSERT_EQ(beats.size(), 3u);
    EXPECT_EQ(beats[1]["why"], "asked");
    EXPECT_EQ(beats[1]["stalls"], 1);
    EXPECT_GT(beats[1]["pings"].get<int>(), 10);
    EXPECT_GE(beats[1]["watch_cpu_ms"].get<double>(), 0.0);
    EXPECT_EQ(beats[2]["why"], "hourly");
    EXPECT_EQ(beats[2]["stalls"], 0); // counted again from the last heartbeat
    EXPECT_GE(beats[2]["open_ms"].get<int>(), 9000);
    EXPECT_NEAR(beats[2]["up_s"].get<double>(), 11.4, 0.2);
}

TEST(StallLedgerWatch, ASendThatTookPastTheThresholdIsAmbiguous) {
    LedgerRig rig;
    rig.ledger->startWatch();
    rig.ledger->watchTurn();
    rig.answer();
    // Posting the next ping takes 0.3 s, and the main thread answers it
    // before the post returns: its latency cannot be measured.
    rig.slowPost = 0.3;
    rig.ledger->watchTurn();
    rig.slowPost = 0;
    rig.ledger->askHeartbeat();
    rig.ledger->watchTurn();
    const auto all = rig.records();
    EXPECT_TRUE(LedgerRig::ofKind(all, "stall").empty());
    const auto beats = LedgerRig::ofKind(all, "heartbeat");
    ASSERT_EQ(beats.size(), 2u);
    EXPECT_EQ(beats[1]["ambiguous"], 1);
}

TEST(StallLedgerWatch, TheOwnFlushWaitIsNotAStall) {
    StallLedgerConfig cfg;
    cfg.homeOverride = fs::tempDir() + "own-wait";
    // A clock moved by hand. The main thread's wait for the writer lasts the
    // full 0.2 s, however slowly the machine ran it: its first reading in the
    // wait is the start, every later one 0.2 s after it.
    std::atomic<uint64_t> offset{1'000 * kMs};
    std::atomic<bool> waiting{false};
    std::optional<uint64_t> waitStart;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<platform::Block> posted;
    StallLedger::Hooks h;
    h.nowNs = [&]() -> uint64_t {
        if (!waiting.load() || std::this_thread::get_id() != mainThread) return offset.load();
        if (!waitStart) waitStart = offset.load();
        else offset = *waitStart + 200 * kMs;
        return offset.load();
    };
    h.sleepNs = [](uint64_t) {};
    h.postMain = [&](platform::Block b) { posted.push_back(std::move(b)); };
    h.traced = [] { return false; };
    h.capture = [](uint64_t*, int) { return 0; };
    h.spawnThread = false;
    StallLedger ledger(cfg, h);
    ledger.startWatch();
    ledger.watchTurn(); // ping 1
    StallLedger::_flushDelayForTests = 1'000'000; // the writer keeps the main thread waiting the full 0.2 s
    waiting = true;
    ledger.flushAndWait();
    waiting = false;
    StallLedger::_flushDelayForTests = 0;
    // The main thread was busy another 55 ms: past the threshold, but by less
    // than its own wait for the writer.
    offset += 55 * kMs;
    for (auto& b : posted) b();
    posted.clear();
    ledger.watchTurn();
    ledger.askHeartbeat();
    ledger.watchTurn();
    ledger.drainWriter();
    std::thread([&] { ledger.writePending(); }).join();
    std::istringstream in(fs::readFile(ledger.ledgerPath()).value_or(""));
    std::string line;
    std::vector<json> all;
    while (std::getline(in, line)) all.push_back(json::parse(line));
    EXPECT_TRUE(LedgerRig::ofKind(all, "stall").empty());
    const auto beats = LedgerRig::ofKind(all, "heartbeat");
    ASSERT_EQ(beats.size(), 2u);
    EXPECT_EQ(beats[1]["own_waits"], 1);
}

TEST(StallLedgerSpans, OnlyConfiguredNamesAreRecorded) {
    LedgerRig rig;
    rig.ledger->startWatch();
    const StallSpan none = rig.ledger->beginSpan("menu.open");
    EXPECT_EQ(none.id, 0u);
    EXPECT_EQ(rig.ledger->dropped(), 1);
    rig.ledger->endSpan(none);

    const StallSpan a = rig.ledger->beginSpan("panel.open");
    const StallSpan b = rig.ledger->beginSpan("panel.open");
    EXPECT_EQ(a.id, 1u);
    EXPECT_EQ(b.id, 2u);
    rig.advance(0.1234);
    rig.ledger->endSpan(a, true);
    rig.ledger->endSpan(a, true); // no longer open: nothing
    rig.ledger->setLaunched();
    rig.advance(0.5);
    rig.ledger->endSpan(b, false);
    const auto spans = LedgerRig::ofKind(rig.records(), "span");
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0]["name"], "panel.open");
    EXPECT_EQ(spans[0]["ms"], 123);
    EXPECT_EQ(spans[0]["result"], "ok");
    EXPECT_EQ(spans[0]["phase"], "launching");
    EXPECT_EQ(spans[0]["spans"], json::array({"panel.open"})); // b was still open
    EXPECT_EQ(spans[1]["result"], "failed");
    EXPECT_EQ(spans[1]["phase"], "running");
    EXPECT_FALSE(spans[1].contains("spans"));
}

TEST(StallLedgerSpans, The257thEvictsTheEarliestAndOldOnesAreAbandoned) {
    LedgerRig rig;
    rig.ledger->startWatch();
    rig.ledger->watchTurn(); // start heartbeat
    std::vector<StallSpan> spans;
    for (int i = 0; i < 257; ++i) {
        spans.push_back(rig.ledger->beginSpan("panel.open"));
        rig.advance(0.001);
    }
    rig.ledger->endSpan(spans[0]); // evicted: no record
    EXPECT_TRUE(LedgerRig::ofKind(rig.records(), "span").empty());
    rig.ledger->endSpan(spans[1]);
    EXPECT_EQ(LedgerRig::ofKind(rig.records(), "span").size(), 1u);

    rig.advance(3601);
    rig.answer();
    rig.ledger->watchTurn(); // the hourly heartbeat
    const auto all = rig.records();
    size_t beatAt = all.size();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i]["kind"] == "heartbeat" && all[i]["why"] == "hourly") beatAt = i;
    ASSERT_LT(beatAt, all.size());
    size_t abandoned = 0;
    for (size_t i = beatAt + 1; i < all.size(); ++i) {
        if (all[i]["result"] != "abandoned") continue;
        ++abandoned;
        EXPECT_FALSE(all[i].contains("phase"));
        EXPECT_GE(all[i]["ms"].get<int>(), 3601000);
    }
    EXPECT_EQ(abandoned, 255u);
}

TEST(StallLedgerFiles, LinesAreSortedEscapedAndRotateAtTheCap) {
    LedgerRig rig;
    rig.ledger->startWatch();
    rig.ledger->watchTurn();
    const std::string live = rig.ledger->ledgerPath();
    rig.records();
    const std::string firstLine = fs::readFile(live).value();
    // Keys in ascending order, no spaces between tokens.
    EXPECT_EQ(firstLine.find(": "), std::string::npos);
    EXPECT_EQ(firstLine.find(", "), std::string::npos);
    EXPECT_EQ(firstLine.back(), '\n');
    EXPECT_LT(firstLine.find("\"ambiguous\""), firstLine.find("\"app\""));
    EXPECT_LT(firstLine.find("\"app\""), firstLine.find("\"kind\""));
    EXPECT_LT(firstLine.find("\"why\""), std::string::npos);

    // Grow the live file to just under the cap: the next batch rotates it.
    const std::string filler(999'990 - firstLine.size(), 'x');
    ASSERT_TRUE(fs::writeAtomic(live, firstLine + filler + "\n"));
    const std::string old = fs::readFile(live).value();
    rig.ledger->askHeartbeat();
    rig.ledger->watchTurn();
    rig.ledger->writePending();
    EXPECT_EQ(fs::readFile(rig.ledger->folder() + "/stall-ledger.1.jsonl"), old);
    const auto fresh = fs::readFile(live).value();
    EXPECT_LT(fresh.size(), 1000u);
    EXPECT_EQ(json::parse(fresh)["why"], "asked");
    EXPECT_FALSE(rig.ledger->writeError());
}

TEST(StallLedgerFiles, ADamagedLastLineIsLeftAloneOnItsOwnLine) {
    LedgerRig rig;
    rig.ledger->startWatch();
    ASSERT_TRUE(fs::writeAtomic(rig.ledger->ledgerPath(), "{\"v\":1,\"kind\":\"hea")); // cut short
    rig.ledger->watchTurn();
    std::istringstream in(fs::readFile(rig.ledger->ledgerPath()).value());
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    rig.ledger->writePending();
    in = std::istringstream(fs::readFile(rig.ledger->ledgerPath()).value());
    lines.clear();
    while (std::getline(in, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "{\"v\":1,\"kind\":\"hea");
    EXPECT_EQ(json::parse(lines[1])["why"], "start");
}

TEST(StallLedgerFiles, AFileInTheWayIsAWriteErrorNotAFailure) {
    StallLedgerConfig cfg;
    cfg.homeOverride = fs::tempDir() + "blocked";
    ASSERT_TRUE(fs::makeDirs(cfg.homeOverride));
    ASSERT_TRUE(fs::writeAtomic(cfg.homeOverride + "/stalls", "not a folder"));
    LedgerRig rig(cfg);
    rig.ledger->startWatch();
    rig.ledger->watchTurn();
    rig.ledger->writePending();
    EXPECT_EQ(rig.ledger->writeError(), "folder " + cfg.homeOverride + "/stalls: a file is in the way");
    EXPECT_FALSE(rig.ledger->ensureFolder(cfg.homeOverride + "/stalls"));
    EXPECT_TRUE(rig.ledger->ensureFolder(fs::tempDir() + "fresh/a/b"));
    EXPECT_TRUE(fs::isDirectory(fs::tempDir() + "fresh/a/b"));
}

TEST(StallLedgerFiles, NothingIsWrittenThroughALinkedSupportFolder) {
    const std::string elsewhere = fs::tempDir() + "elsewhere-home";
    ASSERT_TRUE(fs::makeDirs(elsewhere));
    StallLedgerConfig cfg;
    cfg.homeOverride = fs::tempDir() + "linked-home";
    ASSERT_EQ(::symlink(elsewhere.c_str(), cfg.homeOverride.c_str()), 0);
    LedgerRig rig(cfg);
    rig.ledger->startWatch();
    rig.ledger->watchTurn();
    rig.ledger->writePending();
    EXPECT_NE(rig.ledger->writeError().value_or("").find("symbolic link"), std::string::npos);
    EXPECT_TRUE(fs::listNames(elsewhere).empty());
}

TEST(StallLedgerFiles, RecordsBeforeStartAreDroppedAndPendingIsCapped) {
    LedgerRig rig;
    const StallSpan early = rig.ledger->beginSpan("panel.open");
    rig.advance(0.1);
    rig.ledger->endSpan(early);
    rig.ledger->writePending();
    EXPECT_FALSE(fs::exists(rig.ledger->ledgerPath()));

    rig.ledger->startWatch();
    for (int i = 0; i < 600; ++i) {
        const StallSpan s = rig.ledger->beginSpan("panel.open");
        rig.advance(0.001);
        rig.ledger->endSpan(s);
    }
    const auto all = rig.records();
    ASSERT_EQ(all.size(), 500u);
    EXPECT_EQ(all.front()["kind"], "span");
    EXPECT_EQ(rig.ledger->writesOnMain(), 0);
    // A write on the main thread is a fault the ledger counts.
    const StallSpan s = rig.ledger->beginSpan("panel.open");
    rig.advance(0.001);
    rig.ledger->endSpan(s);
    rig.ledger->writePending();
    EXPECT_EQ(rig.ledger->writesOnMain(), 1);
}

TEST(StallLedgerFormatting, RoundingDemanglingAndTheBusyShare) {
    EXPECT_DOUBLE_EQ(StallLedgerFormat::roundTo(0.125, 2), 0.13);
    EXPECT_DOUBLE_EQ(StallLedgerFormat::roundTo(-0.125, 2), -0.13);
    EXPECT_EQ(StallLedgerFormat::demangle("_Z3fooi"), "foo(int)");
    EXPECT_EQ(StallLedgerFormat::demangle("__Z3fooi"), "foo(int)");
    EXPECT_EQ(StallLedgerFormat::demangle("main"), "main");
    EXPECT_EQ(StallLedgerFormat::demangle(std::string(300, 'a')).size(), 160u);
    EXPECT_EQ(StallLedgerFormat::ourRoot("/Users/x/Applications/Orvelline.app/Contents/MacOS/orvelline"),
              "/Users/x/Applications/Orvelline.app/Contents/");
    EXPECT_EQ(StallLedgerFormat::ourRoot("/build/foundation_tests"), "/build/foundation_tests");

    // Two processors; counters wrap at 2^32.
    const std::vector<uint32_t> before{100, 50, 1000, 0, 0xFFFFFFF0u, 0, 0, 0};
    const std::vector<uint32_t> after{200, 50, 1100, 0, 0x10u, 0, 32, 0};
    EXPECT_DOUBLE_EQ(StallLedgerFormat::busyShare(before, after).value(), 0.5);
    EXPECT_FALSE(StallLedgerFormat::busyShare(before, std::vector<uint32_t>(4, 0)));
    EXPECT_FALSE(StallLedgerFormat::busyShare(before, before));
}

// The ledger is the person's data: private, and never appended through a link.
TEST(StallLedgerFiles, TheLedgerIsPrivateAndNeverAppendedThroughALink) {
    LedgerRig rig;
    rig.ledger->startWatch();
    rig.ledger->watchTurn();
    rig.ledger->writePending();
    struct stat st {};
    ASSERT_EQ(::stat(rig.ledger->ledgerPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(rig.ledger->folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string target = fs::tempDir() + "not-the-ledger";
    ASSERT_TRUE(fs::writeAtomic(target, "kept\n"));
    fs::removeFile(rig.ledger->ledgerPath());
    ASSERT_EQ(::symlink(target.c_str(), rig.ledger->ledgerPath().c_str()), 0);
    rig.ledger->askHeartbeat();
    rig.ledger->watchTurn();
    rig.ledger->writePending();
    EXPECT_EQ(fs::readFile(target), "kept\n");
    EXPECT_TRUE(rig.ledger->writeError().has_value());

    // A stalls folder that is a link is refused, not written through.
    LedgerRig linked;
    const std::string elsewhere = fs::tempDir() + "elsewhere";
    ASSERT_TRUE(fs::makeDirs(elsewhere));
    ASSERT_TRUE(fs::makeDirs(linked.config.homeOverride));
    ASSERT_EQ(::symlink(elsewhere.c_str(), (linked.config.homeOverride + "/stalls").c_str()), 0);
    linked.ledger->startWatch();
    linked.ledger->watchTurn();
    linked.ledger->writePending();
    EXPECT_TRUE(fs::listNames(elsewhere).empty());
    EXPECT_TRUE(linked.ledger->writeError().has_value());
}
