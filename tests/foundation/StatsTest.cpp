#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "Orvelline/foundation/Stats.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/support/SupportDir.hpp"
#include "tests/support/TestEnv.hpp"
#include "tests/support/TimeFixtures.hpp"

using namespace orv;
namespace fs = platform::fs;
using json = nlohmann::json;

namespace {

class StatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvtest::useScratchSupportDir();
        home = orvtest::scratchRoot() + "/stats";
        Stats::_resetForTests(home);
    }
    json file() { return json::parse(fs::readFile(Stats::path()).value_or("null")); }
    void writeFile(const json& j) { ASSERT_TRUE(fs::writeAtomic(home + "/usage-stats.json", j.dump())); }
    std::string home;
};

} // namespace

TEST_F(StatsTest, UnknownIdsAreDroppedSilently) {
    Stats::record("bogus.feature.not.in.vocabulary");
    Stats::flushNow();
    EXPECT_FALSE(fs::exists(Stats::path()));
    EXPECT_EQ(Stats::known().size(), 77u);
    EXPECT_TRUE(Stats::known().count("remote.render_pane") && Stats::known().count("remote.arrangement"));
}

TEST_F(StatsTest, CountsKeepFirstAndLast) {
    Stats::record("icons.hide", 1000);
    Stats::record("icons.hide", 1010);
    Stats::flushNow();
    auto f = file()["features"]["icons.hide"];
    EXPECT_EQ(f["n"], 2);
    EXPECT_EQ(f["first"], 1000.0);
    EXPECT_EQ(f["last"], 1010.0);
    EXPECT_EQ(file()["app"], "trovanel");
    EXPECT_EQ(file()["schema"], 2);
}

TEST_F(StatsTest, BurstIsWrittenOnce5sAfterFirstChange) {
    orvtest::VirtualTime vt;
    Stats::_resetForTests(home);
    for (int i = 0; i < 20; ++i) Stats::record("menu.open");
    platform::Clock::advance(4.9);
    EXPECT_FALSE(fs::exists(Stats::path()));
    platform::Clock::advance(0.2);
    ASSERT_TRUE(fs::exists(Stats::path()));
    EXPECT_EQ(file()["features"]["menu.open"]["n"], 20);
}

TEST_F(StatsTest, LenientLoadDropsBadMembers) {
    writeFile({{"features",
                {{"icons.hide", {{"n", 3.5}}},
                 {"icons.show", {{"n", "3"}}},
                 {"menu.open", {{"n", 4}, {"first", 100.0}}},
                 {"about.open", {{"n", 1}}},
                 {"not.a.feature", {{"n", 9}}}}},
               {"funnels", {{"compose.requested", 2}, {"onboard.done", 1}, {"compose.done", 5}, {"nodot", 1}}},
               {"activity", {{"launches", 7}, {"days", json::array()}}}});
    auto snap = Stats::snapshot();
    ASSERT_EQ(snap.size(), 2u);
    EXPECT_EQ(snap[0].id, "menu.open");
    EXPECT_EQ(snap[0].first, 100.0);
    EXPECT_EQ(snap[0].last, 100.0);
    EXPECT_EQ(snap[1].id, "about.open");
    auto compose = Stats::funnelReport("compose");
    EXPECT_EQ(compose[0].count, 2);
    EXPECT_EQ(Stats::funnelReport("onboard")[2].count, 1);
    EXPECT_EQ(Stats::activity().launches, 7);
}

TEST_F(StatsTest, DamagedFileIsMovedAsideNotLost) {
    fs::makeDirs(home);
    ASSERT_TRUE(fs::writeAtomic(home + "/usage-stats.json", "{ this is not json"));
    Stats::record("icons.hide");
    Stats::flushNow();
    EXPECT_EQ(file()["features"]["icons.hide"]["n"], 1);
    bool kept = false;
    for (const auto& name : fs::listNames(home))
        if (name.rfind("usage-stats.json.damaged-", 0) == 0)
            kept = fs::readFile(home + "/" + name) == std::string("{ this is not json");
    EXPECT_TRUE(kept);
}

TEST_F(StatsTest, WrongShapeFileLoadsEmptyAndIsKeptAside) {
    writeFile({{"funnels", {{"compose.requested", 2}}}, {"activity", {{"launches", 3}}}});
    EXPECT_TRUE(Stats::snapshot().empty());
    EXPECT_EQ(Stats::activity().launches, 0);
    int aside = 0;
    for (const auto& name : fs::listNames(home)) aside += name.rfind("usage-stats.json.damaged-", 0) == 0;
    EXPECT_EQ(aside, 1);
}

TEST_F(StatsTest, AnotherWritersCountsSurviveOurWrite) {
    Stats::record("icons.hide", 100);
    Stats::flushNow();
    // Another process (a command-line run) writes its counts meanwhile.
    writeFile({{"features",
                {{"icons.hide", {{"n", 2}, {"first", 100.0}, {"last", 200.0}}},
                 {"wifi.panel", {{"n", 1}, {"first", 200.0}, {"last", 200.0}}}}},
               {"funnels", {{"onboard.launched", 1}}},
               {"activity", {{"launches", 1}, {"days", {"2026-12-01"}}}}});
    Stats::record("icons.hide", 300);
    Stats::noteSession(300);
    Stats::flushNow();
    auto j = file();
    EXPECT_EQ(j["features"]["icons.hide"]["n"], 3);
    EXPECT_EQ(j["features"]["icons.hide"]["first"], 100.0);
    EXPECT_EQ(j["features"]["icons.hide"]["last"], 300.0);
    EXPECT_EQ(j["features"]["wifi.panel"]["n"], 1);
    EXPECT_EQ(j["funnels"]["onboard.launched"], 1);
    EXPECT_EQ(j["activity"]["launches"], 2);
    EXPECT_EQ(j["activity"]["days"].size(), 2u);
}

TEST_F(StatsTest, DaysAreCappedAndSessionsCountOncePerDay) {
    json days = json::array();
    for (int i = 0; i < 75; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "2026-%02d-%02d", 1 + i / 28, 1 + i % 28);
        days.push_back(buf);
    }
    writeFile({{"features", json::object()}, {"activity", {{"launches", 1}, {"days", days}}}});
    const double t = 1'800'000'000; // 2027-01-15
    Stats::noteSession(t);
    Stats::noteSession(t + 60);
    Stats::flushNow();
    auto j = file()["activity"];
    EXPECT_EQ(j["launches"], 3);
    EXPECT_EQ(j["days"].size(), 60u);
    EXPECT_EQ(j["days"].back(), Stats::dayKey(t));
}

TEST_F(StatsTest, ActivityCountsTheDayExactly30CalendarDaysBack) {
    const double now = 1'800'000'000;
    writeFile({{"features", json::object()},
               {"activity", {{"launches", 2}, {"days", {Stats::dayKey(now - 31 * 86400.0), Stats::dayKey(now - 30 * 86400.0)}}}}});
    EXPECT_EQ(Stats::activity(30, now).activeDays, 1);
}

TEST_F(StatsTest, FunnelPercentages) {
    for (int i = 0; i < 4; ++i) Stats::funnel("compose", "requested");
    for (int i = 0; i < 3; ++i) Stats::funnel("compose", "parsed");
    Stats::funnel("compose", "applied");
    Stats::funnel("compose", "bogus");
    Stats::funnel("nope", "requested");
    std::vector<int> pct;
    for (const auto& s : Stats::funnelReport("compose")) pct.push_back(s.pct);
    EXPECT_EQ(pct, (std::vector<int>{100, 75, 0, 25}));
    EXPECT_TRUE(Stats::funnelReport("nope").empty());
}

TEST_F(StatsTest, ReportAndUnusedBoundary) {
    EXPECT_EQ(Stats::report(), "usage stats: nothing recorded yet (feature is new)");
    const double now = 1'800'000'000;
    Stats::record("menu.open", now - 23 * 3600);
    Stats::record("menu.open", now - 23 * 3600);
    Stats::record("about.open", now - 30 * 86400.0);
    Stats::record("app.launch", now - 30 * 86400.0 - 1);
    auto unused = Stats::unusedSince(30, now);
    EXPECT_EQ(std::count(unused.begin(), unused.end(), "about.open"), 0);
    EXPECT_EQ(std::count(unused.begin(), unused.end(), "app.launch"), 1);
    EXPECT_TRUE(std::is_sorted(unused.begin(), unused.end()));
    auto text = Stats::report(now);
    EXPECT_EQ(text.rfind("Feature usage (trovanel) \u2014 most used first:\n  menu.open                      2 uses   last today\n", 0), 0u) << text;
    EXPECT_NE(text.find("  about.open                     1 uses   last 30d ago"), std::string::npos) << text;
    EXPECT_NE(text.find("\n\nNot used in 30+ days (" + std::to_string(unused.size()) + ") \u2014 candidates to remove:\n"), std::string::npos);
}

TEST(StatsDayKey, FixedGregorianWhateverTheLocale) {
    // A Buddhist-calendar locale, for the C library and ICU alike, must not leak in.
    timetest::PinnedDefaults pinned("UTC", "th_TH");
    orvtest::ScopedEnv lang("LANG", "th_TH.UTF-8");
    EXPECT_EQ(Stats::dayKey(1'800'000'000), "2027-01-15");
}

// Counts near the integer limit are refused on reading, and counting stops at
// the cap instead of overflowing.
TEST_F(StatsTest, CountsOutOfRangeAreDroppedAndCountingSaturates) {
    writeFile({{"features",
                {{"icons.hide", {{"n", 9223372036854775807LL}, {"first", 1.0}, {"last", 2.0}}},
                 {"icons.show", {{"n", -5}, {"first", 1.0}, {"last", 2.0}}},
                 {"menu.open", {{"n", 2147483647LL}, {"first", 1.0}, {"last", 2.0}}}}},
               {"funnels", {{"compose.requested", 9223372036854775807LL}}},
               {"activity", {{"launches", 9223372036854775807LL}, {"days", json::array()}}}});
    Stats::record("icons.hide", 10);
    Stats::record("menu.open", 10);
    Stats::funnel("compose", "requested");
    Stats::noteSession(10);
    Stats::flushNow();
    auto f = file();
    EXPECT_EQ(f["features"]["icons.hide"]["n"], 1);
    EXPECT_FALSE(f["features"].contains("icons.show"));
    EXPECT_EQ(f["features"]["menu.open"]["n"], 2147483647LL);
    EXPECT_EQ(f["funnels"]["compose.requested"], 1);
    EXPECT_EQ(f["activity"]["launches"], 1);
}

TEST_F(StatsTest, AnOversizedOrLinkedFileIsKeptAsideUnread) {
    fs::makeDirs(home);
    const std::string big = "{\"features\":{}, \"pad\":\"" + std::string(fs::kMaxStateFileBytes, 'x') + "\"}";
    ASSERT_TRUE(fs::writeAtomic(home + "/usage-stats.json", big));
    Stats::record("icons.hide");
    Stats::flushNow();
    EXPECT_EQ(file()["features"]["icons.hide"]["n"], 1);
    int aside = 0;
    for (const auto& name : fs::listNames(home))
        aside += name.rfind("usage-stats.json.damaged-", 0) == 0 && fs::readFile(home + "/" + name) == big;
    EXPECT_EQ(aside, 1);

    const std::string target = orvtest::scratchRoot() + "/other.json";
    ASSERT_TRUE(fs::writeAtomic(target, "{\"features\":{\"icons.show\":{\"n\":7}}}"));
    fs::removeFile(home + "/usage-stats.json");
    ASSERT_EQ(::symlink(target.c_str(), (home + "/usage-stats.json").c_str()), 0);
    Stats::_resetForTests(home);
    Stats::record("icons.hide");
    Stats::flushNow();
    EXPECT_FALSE(file()["features"].contains("icons.show"));
    EXPECT_EQ(fs::readFile(target), "{\"features\":{\"icons.show\":{\"n\":7}}}");
    struct stat st {};
    ASSERT_EQ(::lstat(Stats::path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
