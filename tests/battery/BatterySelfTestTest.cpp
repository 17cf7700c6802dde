// The battery self test's frame: the verdict and exit code, neighbours'
// failures counted with its own, and the argument domain put back.
#include <stdexcept>

#include <gtest/gtest.h>

#include "Orvelline/battery/BatterySelfTest.hpp"
#include "platform/defaults/Defaults.hpp"

using namespace orv;
using platform::Defaults;
using platform::Value;

namespace {

// Runs the self test and returns its exit code and what it printed.
std::pair<int, std::string> runCaptured(bool live) {
    testing::internal::CaptureStdout();
    const int code = BatterySelfTest::run(live);
    return {code, testing::internal::GetCapturedStdout()};
}

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

} // namespace

TEST(BatterySelfTestFrame, PassesAndSaysWhatItLeftOut) {
    const auto [code, out] = runCaptured(false);
    EXPECT_EQ(code, 0) << out;
    EXPECT_TRUE(endsWith(out, "\n\nALL CHECKS PASSED\n")) << out;
    EXPECT_EQ(out.find("FAIL "), std::string::npos);
    EXPECT_NE(out.find("\n\u2014 skipped the live read (pass --live to include it)\n"), std::string::npos);
    for (const char* group : {"group 1 ", "group 2 ", "group 3 ", "group 4 ", "group 5 ", "group 6 ", "group 7 ",
                              "group 8 ", "group 9 ", "group 10 ", "group 11 ", "group 12 ", "group 13 ",
                              "group 14 ", "group 16 ", "group 18 ", "group 19 ", "group 20 ", "group 21 ", "group 22 ",
                              "group 23 ", "group 24 ", "group 25 ", "group 26 "})
        EXPECT_EQ(out.find(std::string("LEFT OUT ") + group), std::string::npos) << group;
    // The Wi-Fi item's checks, registered at wiring, run right after the Bluetooth item's.
    const size_t bluetooth = out.find("\nPASS bluetooth: the power link reads do=power&on=0\n");
    const size_t wifi = out.find("\nPASS wifi: the fan fills from RSSI, strongest to weakest\n");
    EXPECT_NE(wifi, std::string::npos);
    EXPECT_LT(bluetooth, wifi);
    EXPECT_EQ(out.find("(Wi-Fi item self test)"), std::string::npos);

    const auto [liveCode, live] = runCaptured(true);
    EXPECT_EQ(liveCode, 0);
    EXPECT_EQ(live.find("skipped the live read"), std::string::npos);
    EXPECT_EQ(live.find("LEFT OUT group 25"), std::string::npos);
    EXPECT_NE(live.find("\n\u2014 live: reading the real battery and cross-checking against pmset and system_profiler\n"),
              std::string::npos);
    for (const std::string& run : {out, live})
        EXPECT_NE(run.find("\n     probe guard: 8 concurrent callers -> "), std::string::npos) << run;
}

TEST(BatterySelfTestFrame, ANeighboursFailureCountsInTheVerdict) {
    auto wired = BatterySelfTest::registerNeighbour("Wi-Fi item", [](const BatterySelfTest::Check& check) {
        check(true, "neighbour control");
        check(false, "neighbour sabotage");
    });
    const auto [code, out] = runCaptured(false);
    if (wired) BatterySelfTest::registerNeighbour("Wi-Fi item", std::move(wired));
    else BatterySelfTest::unregisterNeighbour("Wi-Fi item");
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("\nPASS neighbour control\nFAIL neighbour sabotage\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Wi-Fi item self test"), std::string::npos) << "a registered neighbour is not left out";
    EXPECT_TRUE(endsWith(out, "\n\n1 CHECK(S) FAILED\n")) << out;
}

TEST(BatterySelfTestFrame, SettingsLiveInTheArgumentDomainAndArePutBack) {
    auto& defaults = Defaults::standard();
    ASSERT_TRUE(defaults.set("batteryLayout", Value("column")));
    const auto before = Defaults::setArgumentDomain({{"unrelated", Value(1)}});
    const auto saved = BatterySelfTest::batteryKeys();
    EXPECT_EQ(saved.size(), 1u);

    BatterySelfTest::withArgumentDomain({{"batteryLayout", Value("inline")}}, [&] {
        EXPECT_EQ(defaults.getString("batteryLayout"), "inline");
        EXPECT_EQ(defaults.getInteger("unrelated"), 1) << "laid over the current domain, not replacing it";
    });
    EXPECT_THROW(BatterySelfTest::withArgumentDomain({{"batteryLayout", Value("tag")}},
                                                      [] { throw std::runtime_error("a check failed"); }),
                 std::runtime_error);
    EXPECT_EQ(Defaults::argumentDomain(), (platform::ValueDict{{"unrelated", Value(1)}})) << "put back on every path";
    EXPECT_EQ(defaults.getString("batteryLayout"), "column");
    EXPECT_EQ(BatterySelfTest::batteryKeys(), saved) << "the saved settings were never written";
    Defaults::setArgumentDomain(before);
    (void)defaults.remove("batteryLayout");
}
