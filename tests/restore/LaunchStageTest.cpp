// The launch stage: a curtain left open at quit comes up collapsed.
#include <gtest/gtest.h>

#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/restore/LaunchStage.hpp"
#include "platform/defaults/Defaults.hpp"
#include "tests/support/SupportDir.hpp"

using namespace orv;

namespace {

int reclosedCount() {
    for (const auto& s : Stats::snapshot())
        if (s.id == "layout.stage_reclosed") return s.count;
    return 0;
}

class LaunchStageTest : public ::testing::Test {
protected:
    void SetUp() override { orvtest::useScratchSupportDir(); }
    void TearDown() override {
        CurtainState::alwaysHiddenExpanded = false;
        platform::Defaults::standard().remove(LaunchStage::closedKey);
    }
};

TEST_F(LaunchStageTest, WhatItCloses) {
    struct Row {
        std::optional<bool> rule;
        bool collapsed, sectionShown;
        bool closes, collapsedAfter;
    } rows[] = {
        {std::nullopt, false, false, true, true},
        {std::nullopt, true, true, true, true},
        {std::nullopt, true, false, false, true},
        {false, false, false, false, false},
        {true, false, false, true, true},
    };
    for (const auto& r : rows) {
        if (r.rule)
            platform::Defaults::standard().set(LaunchStage::closedKey, platform::Value(*r.rule));
        else
            platform::Defaults::standard().remove(LaunchStage::closedKey);
        CurtainState::setCollapsed(r.collapsed);
        CurtainState::alwaysHiddenExpanded = r.sectionShown;
        const int before = reclosedCount();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(LaunchStage::enforceAtLaunch(), r.closes);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("Orvelline: launch found the second stage OPEN; closed it per the closed-at-launch default.") !=
                      std::string::npos,
                  r.closes)
            << log;
        Stats::flushNow();
        EXPECT_EQ(reclosedCount() - before, r.closes ? 1 : 0);
        EXPECT_EQ(CurtainState::collapsed(), r.collapsedAfter);
        if (r.rule != false) {
            EXPECT_FALSE(CurtainState::alwaysHiddenExpanded);
        }
    }
    platform::Defaults::standard().set(LaunchStage::closedKey, platform::Value("yes"));
    EXPECT_TRUE(LaunchStage::closedAtLaunch()) << "a value that is not a Boolean reads as on";
}

} // namespace
