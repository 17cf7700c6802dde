// The two-day battery history: when a sample is due, the window and the cap,
// the chart's series and span, and the stored file.
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Orvelline/battery/BatteryHistory.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
namespace BH = orv::BatteryHistory;

namespace {

constexpr double t0 = 1'780'000'000;

BH::History minutes(std::initializer_list<std::pair<double, int64_t>> samples) {
    BH::History h;
    for (auto [m, p] : samples) h.push_back({t0 + m * 60, p, false});
    return h;
}

class StoredHistory : public ::testing::Test {
protected:
    void SetUp() override {
        savedSupport = SUPPORT_DIR;
        SUPPORT_DIR = orvtest::scratchRoot() + "/support";
        platform::fs::makeDirs(SUPPORT_DIR, 0700);
    }
    void TearDown() override {
        BH::waitForWrites();
        SUPPORT_DIR = savedSupport;
    }
    static std::string fileText() {
        std::ifstream in(BH::path());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string savedSupport;
};

// Samples recorded one after another, each due and all inside the window
// and the cap: sample k of them.
BatterySample nth(int k) { return {t0 + k * 61.0, k % 100, k % 3 == 0}; }

// A whole stored history that is the first samples of that run, in order.
::testing::AssertionResult aPrefixOfTheRun(const std::optional<BH::History>& h) {
    if (!h) return ::testing::AssertionFailure() << "not a whole history";
    for (size_t k = 0; k < h->size(); ++k)
        if ((*h)[k] != nth(int(k))) return ::testing::AssertionFailure() << "sample " << k << " differs";
    return ::testing::AssertionSuccess();
}

} // namespace

// Records due samples, writes landing all along, until it is killed; once
// the first fifty have landed it says so beside the file.
ORV_TEST_HELPER(recordHistoryUntilKilled) {
    SUPPORT_DIR = std::getenv("HISTORY_DIR");
    for (int k = 0; k < 650; ++k) {
        (void)BH::record(nth(k).percent, nth(k).charging, nth(k).at);
        if (k == 49) {
            BH::waitForWrites();
            std::ofstream(BH::path() + ".landed") << "50";
        }
        ::usleep(200);
    }
    ::pause();
    return 0;
}

TEST(BatteryHistoryRules, WhenASampleIsDue) {
    const BatterySample last{t0, 50, false};
    const struct {
        double after;
        int64_t percent;
        bool charging, due;
    } cases[] = {
        {299, 50, false, false}, {300, 50, false, true}, {59, 49, false, false}, {60, 49, false, true},
        {1, 50, true, true},     {0, 50, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BH::shouldRecord(last, t0 + c.after, c.percent, c.charging), c.due) << c.after << " s, " << c.percent;
    EXPECT_TRUE(BH::shouldRecord(std::nullopt, t0, 50, false));
}

TEST(BatteryHistoryRules, TheWindowAndTheCap) {
    const BH::History h = minutes({{0, 50}});
    EXPECT_EQ(BH::appending({t0, 40, false}, h), h) << "the same instant";
    EXPECT_EQ(BH::appending({t0 - 1, 40, false}, h), h) << "an earlier one";
    const BH::History kept = BH::appending({t0 + BH::window, 40, false}, h);
    EXPECT_EQ(kept.size(), 2u) << "exactly the window's age stays";
    EXPECT_EQ(BH::appending({t0 + BH::window + 0.001, 40, false}, h).size(), 1u);

    BH::History full;
    for (int i = 0; i < 700; ++i) full.push_back({t0 + i, i % 100, false});
    const BH::History next = BH::appending({t0 + 700, 1, true}, full);
    ASSERT_EQ(next.size(), 700u);
    EXPECT_EQ(next.front().at, t0 + 1);
    EXPECT_EQ(next.back(), (BatterySample{t0 + 700, 1, true}));
}

TEST(BatteryHistoryRules, SeriesAndSpan) {
    EXPECT_EQ(BH::series(minutes({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}})), std::nullopt);
    const BH::History six = minutes({{0, 10}, {1, 11}, {2, 12}, {4, 14}, {5, 15}, {6, 16}});
    EXPECT_EQ(BH::series(six, 3), (std::vector<double>{10, 12, 16})) << "a tie takes the earlier sample";
    EXPECT_EQ(BH::series(six, 2), (std::vector<double>{10, 16}));
    EXPECT_EQ(BH::series(six, 1), std::nullopt);
    EXPECT_EQ(BH::series(six)->size(), 48u);
    EXPECT_EQ(BH::series(minutes({{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}})), std::nullopt);

    const auto span = [](double seconds) { return BH::spanText({{t0, 1, false}, {t0 + seconds, 1, false}}); };
    EXPECT_EQ(span(29 * 60 + 59), "under an hour");
    EXPECT_EQ(span(30 * 60), "1 hour");
    EXPECT_EQ(span(90 * 60), "2 hours");
    EXPECT_EQ(span(48 * 3600), "48 hours");
    EXPECT_EQ(BH::spanText(minutes({{0, 1}})), std::nullopt);
    EXPECT_EQ(BH::spanText({}), std::nullopt);
}

TEST_F(StoredHistory, TheFirstRecordingWritesACompactPrivateFile) {
    EXPECT_TRUE(BH::load().empty());
    const BH::History one = BH::record(76, false, t0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(BH::load(), one) << "a queued write is read back before it lands";
    BH::waitForWrites();
    EXPECT_EQ(fileText(), R"([{"at":801692800.0,"charging":false,"percent":76}])");
    struct stat st{};
    ASSERT_EQ(::stat(BH::path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    EXPECT_EQ(BH::load(), one);

    EXPECT_EQ(BH::record(76, false, t0 + 100), one) << "not due";
    const BH::History two = BH::record(75, true, t0 + 101);
    EXPECT_EQ(two.size(), 2u);
    EXPECT_EQ(BH::record(70, true, t0 + 400, two).size(), 3u) << "with a history in hand it appends to that";
    BH::waitForWrites();
    EXPECT_EQ(BH::load().size(), 3u);
    EXPECT_EQ(BH::decode(BH::encode(two)), two);
}

TEST_F(StoredHistory, ADamagedFileIsKeptAsideBeforeANewHistoryReplacesIt) {
    int round = 0;
    for (const char* damaged : {R"([{"at":1.0,"percent":50}])", R"([{"at":1.0,"charging":false,"percent":150}])",
                                R"({"at":1.0})", "not json"}) {
        SUPPORT_DIR = orvtest::scratchRoot() + "/support-" + std::to_string(++round);
        platform::fs::makeDirs(SUPPORT_DIR, 0700);
        std::ofstream(BH::path()) << damaged;
        EXPECT_TRUE(BH::load().empty()) << damaged;
        EXPECT_EQ(fileText(), damaged) << "reading alone changes nothing";
        EXPECT_EQ(BH::record(50, false, t0).size(), 1u);
        bool keptAside = false;
        for (const auto& e : std::filesystem::directory_iterator(SUPPORT_DIR))
            if (e.path().filename().string().rfind("battery-history.json.damaged-", 0) == 0) {
                std::ifstream in(e.path());
                keptAside = std::string(std::istreambuf_iterator<char>(in), {}) == damaged;
            }
        EXPECT_TRUE(keptAside) << damaged;
        EXPECT_EQ(BH::load().size(), 1u);
    }
}

TEST_F(StoredHistory, TheItemsReadKeepsAnUnreadableFileAsideBeforeItWritesItsOwn) {
    // The battery item reads once, then appends to what it holds: what it could not read is never written over.
    std::string deep(500'000, '[');
    deep += std::string(500'000, ']');
    std::string big = "[";
    for (int i = 0; big.size() < (size_t(3) << 20); ++i)
        big += std::string(i ? "," : "") + R"({"at":1.0,"charging":false,"percent":50})";
    big += "]";
    const struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"random bytes", [](const std::string& p) { std::ofstream(p) << std::string("\x9f\x01\xfe\x00junk", 9); }},
        {"a deep list", [&](const std::string& p) { std::ofstream(p) << deep; }},
        {"a 3 MB valid list", [&](const std::string& p) { std::ofstream(p) << big; }},
        {"a link to /dev/zero", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SUPPORT_DIR = orvtest::scratchRoot() + "/item-" + std::to_string(++round);
        platform::fs::makeDirs(SUPPORT_DIR, 0700);
        c.make(BH::path());
        const BH::History held = BH::loadForWriting();
        EXPECT_TRUE(held.empty());
        int aside = 0;
        for (const auto& e : std::filesystem::directory_iterator(SUPPORT_DIR))
            aside += e.path().filename().string().rfind("battery-history.json.damaged-", 0) == 0;
        EXPECT_EQ(aside, 1) << "kept aside before anything is written";
        EXPECT_EQ(BH::record(50, false, t0, held).size(), 1u);
        BH::waitForWrites();
        EXPECT_EQ(BH::load().size(), 1u) << "a fresh history in its place";
    }
}


TEST_F(StoredHistory, AChangeFromOutsideIsReadByTheNextRecording) {
    // Another writer's file, written over in place or replaced, is what the next recording appends to.
    const BH::History theirs = minutes({{0, 40}, {5, 41}, {10, 42}});
    const struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
        size_t recorded; // samples after the next recording
        bool keptAside;
    } cases[] = {
        {"replaced atomically", [&](const std::string& p) { ASSERT_TRUE(platform::fs::writeAtomic(p, BH::encode(theirs))); },
         4, false},
        {"written over in place", [&](const std::string& p) { std::ofstream(p, std::ios::trunc) << BH::encode(theirs); },
         4, false},
        {"removed", [](const std::string& p) { ASSERT_TRUE(platform::fs::removeFile(p)); }, 1, false},
        {"damaged", [](const std::string& p) { std::ofstream(p, std::ios::trunc) << "[{\"at\":1.0}]"; }, 1, true},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SUPPORT_DIR = orvtest::scratchRoot() + "/outside-" + std::to_string(++round);
        platform::fs::makeDirs(SUPPORT_DIR, 0700);
        ASSERT_EQ(BH::record(70, false, t0 - 3600).size(), 1u);
        BH::waitForWrites();
        c.change(BH::path());
        const BH::History next = BH::record(39, true, t0 + 3600);
        ASSERT_EQ(next.size(), c.recorded);
        EXPECT_EQ(next.back(), (BatterySample{t0 + 3600, 39, true}));
        if (c.recorded > 1) {
            EXPECT_EQ(BH::History(next.begin(), next.end() - 1), theirs);
        }
        BH::waitForWrites();
        EXPECT_EQ(BH::decode(fileText()), next);
        int aside = 0;
        for (const auto& e : std::filesystem::directory_iterator(SUPPORT_DIR))
            aside += e.path().filename().string().rfind("battery-history.json.damaged-", 0) == 0;
        EXPECT_EQ(aside, c.keptAside ? 1 : 0);
    }
}

TEST_F(StoredHistory, ReadersDuringABurstAlwaysFindAWholeHistoryAndTheLastOneLands) {
    ASSERT_EQ(BH::record(nth(0).percent, nth(0).charging, nth(0).at).size(), 1u);
    BH::waitForWrites();
    std::atomic<bool> done{false};
    std::vector<std::string> faults;
    std::thread reader([&] {
        size_t seen = 0;
        while (!done) {
            const auto h = BH::decode(fileText());
            if (!aPrefixOfTheRun(h)) faults.push_back("a reading is not a whole history of the run");
            else if (h->size() < seen) faults.push_back("a reading went back from " + std::to_string(seen));
            else seen = h->size();
        }
    });
    BH::History last;
    for (int k = 1; k < 300; ++k) last = BH::record(nth(k).percent, nth(k).charging, nth(k).at);
    EXPECT_EQ(BH::load(), last);
    BH::waitForWrites();
    done = true;
    reader.join();
    EXPECT_EQ(faults, std::vector<std::string>{});
    ASSERT_TRUE(aPrefixOfTheRun(last));
    EXPECT_EQ(last.size(), 300u);
    EXPECT_EQ(BH::decode(fileText()), last);
}

TEST_F(StoredHistory, AKillBetweenWritesLeavesEveryLandedSample) {
    const int helper = orvtest::startHelper("recordHistoryUntilKilled", {"HISTORY_DIR=" + SUPPORT_DIR});
    for (int i = 0; i < 3000 && !platform::fs::exists(BH::path() + ".landed"); ++i) ::usleep(10'000);
    const bool landed = platform::fs::exists(BH::path() + ".landed");
    ::usleep(20'000); // into the writes that follow
    ::kill(helper, SIGKILL);
    (void)orvtest::waitHelper(helper);
    ASSERT_TRUE(landed);
    const auto kept = BH::decode(fileText());
    ASSERT_TRUE(aPrefixOfTheRun(kept));
    EXPECT_GE(kept->size(), 50u);
    const BH::History next = BH::record(50, false, kept->back().at + 301);
    EXPECT_EQ(next.size(), kept->size() + 1) << "the next recording appends to what landed";
}
