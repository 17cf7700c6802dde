// The clusters self test: every check passes on the measured bar, and a bar
// that breaks checks still runs to the closing line with the failure count.
#include <gtest/gtest.h>

#include <algorithm>

#include "Orvelline/profiles/ClustersSelfTest.hpp"

using namespace orv;

namespace {

struct Output {
    int code = -1;
    std::vector<std::string> lines;
    size_t count(const char* prefix) const {
        return size_t(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
};

Output run(const std::vector<BarEntry>& bar) {
    Output r;
    r.code = ClustersSelfTest::run(bar, [&](const std::string& line) { r.lines.push_back(line); });
    return r;
}

} // namespace

TEST(ClustersSelfTest, PassesOnTheMeasuredBar) {
    ASSERT_EQ(ClustersSelfTest::measured().size(), 32u);
    const Output r = run(ClustersSelfTest::measured());
    for (const auto& l : r.lines) EXPECT_EQ(l.rfind("FAIL", 0), std::string::npos) << l;
    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(r.lines.size(), 63u);
    EXPECT_EQ(r.count("PASS  "), 62u);
    EXPECT_EQ(r.lines.back(), "clusters self-test: all passed");
    EXPECT_EQ(r.lines[0], "PASS  every icon on the measured bar has a cluster (unknown: [])");
    EXPECT_EQ(r.lines[15], "PASS  the laptop's room is measured, not guessed: 664 - 54 - 44 - 22 - 12 = 532");
    EXPECT_NE(std::find(r.lines.begin(), r.lines.end(),
                        "PASS  an icon the person put behind the curtain (Row 1) stays there (ChatGPT)"),
              r.lines.end());
    EXPECT_NE(
        std::find(r.lines.begin(), r.lines.end(),
                  "PASS  Everything in view, wide laptop: the Orvelline button is the leftmost item of the Main Stage"),
        r.lines.end());
}

TEST(ClustersSelfTest, FailuresAreCountedAndTheRunGoesOn) {
    struct Row {
        const char* what;
        std::vector<BarEntry> bar;
    } rows[] = {
        {"an unknown app",
         [] {
             auto bar = ClustersSelfTest::measured();
             bar.push_back({"com.example.x", "com.example.x", "", "X", "X", 20, false});
             return bar;
         }()},
        {"no Wi-Fi",
         [] {
             auto bar = ClustersSelfTest::measured();
             bar.erase(bar.begin() + 15);
             return bar;
         }()},
        {"an empty bar", {}},
    };
    for (const auto& r : rows) {
        const Output got = run(r.bar);
        const size_t failed = got.count("FAIL  ");
        EXPECT_GT(failed, 0u) << r.what;
        EXPECT_EQ(got.code, 1) << r.what;
        EXPECT_EQ(got.lines.back(), "clusters self-test: " + std::to_string(failed) + " FAILED") << r.what;
    }
    // With nothing shown, the Row 1 pick is not measured and its follow-up is skipped.
    const Output empty = run({});
    EXPECT_NE(std::find(empty.lines.begin(), empty.lines.end(),
                        "FAIL  an icon the person put behind the curtain stays there (NOT MEASURED: nothing shown)"),
              empty.lines.end());
    EXPECT_EQ(empty.lines.size(), 62u);
}
