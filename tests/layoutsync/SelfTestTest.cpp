// The layout-sync self test as the product runs it: every check passes on a
// support folder that holds a published layout, which it leaves alone, and
// one failing check turns the summary and the exit code.
#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/layoutsync/LayoutSelfTest.hpp"
#include "tests/layoutsync/LayoutSyncTestSupport.hpp"

using namespace layouttest;

namespace {

using SelfTest = LayoutSyncTest;

TEST_F(SelfTest, PassesEveryCheckAndLeavesThePublishedLayoutAlone) {
    ASSERT_FALSE(orv::AccountGate::isOpen);
    ASSERT_TRUE(orv::StoredFile::save(LS::path(), bytes(layout(plan({"a"}, {"b"}), 10, "DEV-A"))));
    const auto before = file(LS::path());
    int drains = 0;
    const LS::SelfTestVault vault{[] { return false; }, [&] { ++drains; },
                                  [](const std::string& key) { return key == "clockEnabled"; }};
    std::vector<std::string> lines;
    EXPECT_EQ(LS::selfTest([&](const std::string& line) { lines.push_back(line); }, vault), 0);
    ASSERT_EQ(lines.size(), 120u);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("PASS  ", 0) == 0; }),
              119);
    EXPECT_EQ(lines.back(), "layout sync selftest: all checks passed");
    EXPECT_EQ(drains, 1);
    EXPECT_EQ(file(LS::path()), before);
    EXPECT_EQ(backups, 0);
}

TEST_F(SelfTest, OneFailingCheckEndsTheRunFailedAfterEveryOtherCheck) {
    // An older layout's text that no longer decodes: that check fails, the rest still run.
    const LS::SelfTestVault vault{[] { return false; }, [] {}, [](const std::string&) { return false; }};
    std::vector<std::string> lines;
    EXPECT_EQ(LS::selfTest([&](const std::string& line) { lines.push_back(line); }, vault, "{\"plan\":"), 1);
    ASSERT_EQ(lines.size(), 120u);
    EXPECT_EQ(lines.back(), "layout sync selftest: 1 FAILED");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("FAIL  ", 0) == 0; }),
              1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "FAIL  a layout from before order sync still decodes (mainOrder nil)"),
              lines.end());
}

} // namespace
