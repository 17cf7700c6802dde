// A realization on the simulated bar: the row pass drags other apps' items
// into their planned rows, leaving the Main Stage first, and the order pass
// puts the Main Stage in another Mac's order, each with its event-log line.
#include "Orvelline/barstate/BarServices.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/PlanIndex.hpp"
#include "Orvelline/layoutsync/LayoutRealize.hpp"
#include "Orvelline/layoutsync/LayoutSync.hpp"
#include "Orvelline/layoutsync/LayoutSyncServices.hpp"
#include "Orvelline/restore/StageOrder.hpp"
#include "tests/boards/LiveBarFixture.hpp"

namespace LS = orv::LayoutSync;
using K = orv::PlanSide;

namespace {

class RealizeLive : public orvtest::LiveBar {
protected:
    void SetUp() override {
        LiveBar::SetUp();
        LS::resetRealizationForTests();
        LS::forgetResolvedDeviceIDForTests();
        queueWas_ = orv::LayoutSyncServices::onVaultQueue;
        inputWas_ = orv::BarServices::secondsSinceLastInput;
        orv::LayoutSyncServices::onVaultQueue = [](std::function<void()> block) { block(); };
        orv::BarServices::secondsSinceLastInput = [] { return 600.0; };
    }
    void TearDown() override {
        LS::resetRealizationForTests();
        LS::forgetResolvedDeviceIDForTests();
        orv::LayoutSyncServices::onVaultQueue = queueWas_;
        orv::BarServices::secondsSinceLastInput = inputWas_;
        LiveBar::TearDown();
    }
    static K sideOf(const std::string& app) {
        return orv::PlanIndex(orv::IconPlan::load(), false).side(placedOf(app));
    }
    static bool onStage(const std::string& app) { return placedOf(app).x > *mainDividerX(); }
    static std::vector<std::string> stageKeys() {
        std::vector<std::string> out;
        if (const auto live = orv::StageOrder::liveMain())
            for (const auto& s : *live) out.push_back(s.key);
        return out;
    }

private:
    std::function<void(std::function<void()>)> queueWas_;
    std::function<double()> inputWas_;
};

TEST_F(RealizeLive, TheRowPassMovesEachPlannedItemLeavingTheStageFirst) {
    toStage("Dropbox");
    ASSERT_TRUE(onStage("Dropbox"));
    ASSERT_FALSE(onStage("Varnick"));
    orv::IconPlan plan;
    plan.show = {"com.zentrova.varnick"};
    plan.hide = {"com.getdropbox.dropbox"};
    ASSERT_TRUE(plan.save(false));

    std::optional<std::pair<std::vector<std::string>, std::vector<std::string>>> result;
    LS::realizeRows([&](std::vector<std::string> moved, std::vector<std::string> left) {
        result.emplace(std::move(moved), std::move(left));
    });
    EXPECT_TRUE(LS::passInFlight());
    ASSERT_TRUE(settle([&] { return result.has_value(); })) << eventLogText();
    EXPECT_FALSE(LS::passInFlight());
    ASSERT_EQ(result->first.size(), 2u) << eventLogText();
    EXPECT_EQ(result->first[0], "Dropbox") << "the item leaving the Main Stage moves first";
    EXPECT_TRUE(result->second.empty());
    EXPECT_FALSE(onStage("Dropbox"));
    EXPECT_TRUE(onStage("Varnick"));
    const std::string log = eventLogText();
    EXPECT_NE(log.find("moved 2: Dropbox, Varnick"), std::string::npos) << log;

    // Everything is where the plan wants it now.
    result.reset();
    LS::realizeRows([&](std::vector<std::string> moved, std::vector<std::string> left) {
        result.emplace(std::move(moved), std::move(left));
    });
    ASSERT_TRUE(settle([&] { return result.has_value(); }));
    EXPECT_NE(eventLogText().find("nothing to move: every named icon is already in its planned row"),
              std::string::npos);
}

TEST_F(RealizeLive, TheOrderPassFollowsAnotherMacsOrder) {
    for (const char* label : {"Dropbox", "NordVPN", "Spotlight"}) toStage(label);
    // The other apps' icons in reverse; the system's own stay where they are.
    const auto live = stageKeys();
    std::vector<size_t> apps;
    for (size_t i = 0; i < live.size(); ++i)
        if (live[i].rfind("com.apple.controlcenter", 0) != 0 && live[i] != orv::StageOrder::buttonKey) apps.push_back(i);
    ASSERT_EQ(apps.size(), 3u) << ::testing::PrintToString(live);
    std::vector<std::string> reversed = live;
    for (size_t i = 0; i < apps.size(); ++i) reversed[apps[i]] = live[apps[apps.size() - 1 - i]];
    LS::AccountLayout layout;
    layout.plan.show = {"com.getdropbox.dropbox"};
    layout.editedAt = 100;
    layout.editedOn = "OTHER-MAC";
    layout.editedOnName = "Studio";
    layout.mainOrder = reversed;
    ASSERT_TRUE(LS::write(layout));

    LS::reorderMain();
    ASSERT_TRUE(LS::passInFlight());
    ASSERT_TRUE(settle([] { return !LS::passInFlight(); })) << eventLogText();
    const auto want = orv::StageOrder::without(orv::StageOrder::buttonFirst(reversed), {});
    EXPECT_TRUE(orv::StageOrder::moves(stageKeys(), want).empty()) << eventLogText();
    const std::string log = eventLogText();
    EXPECT_NE(log.find("icons shared with Studio; moved "), std::string::npos) << log;
    EXPECT_NE(log.find("; still out of order: 0"), std::string::npos) << log;
}

} // namespace
