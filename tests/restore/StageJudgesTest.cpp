// The pure judges of the live bar and the bar fit report.
#include <gtest/gtest.h>

#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/restore/BarFit.hpp"
#include "Orvelline/restore/StageGuard.hpp"
#include "Orvelline/restore/StrandedItems.hpp"
#include "tests/restore/RestoreTestSupport.hpp"

using namespace orv;

namespace {

StrandRow row(const std::string& bundle, double x, bool onBar = true, bool ours = false) {
    return {bundle, bundle, x, ours, onBar};
}

TEST(StageJudges, Stranded) {
    const std::vector<StrandRow> rows = {row("at0", 0),      row("at-50", -50), row("hidden", -3891),
                                         row("healthy", 3),  row("parked", 900, false),
                                         row("ours", 0, true, true), row("oursOff", 500, false, true)};
    std::vector<std::string> names;
    for (const auto& r : StrandedItems::classify(rows)) names.push_back(r.bundle);
    EXPECT_EQ(names, (std::vector<std::string>{"at0", "at-50", "parked"}));
    EXPECT_TRUE(StrandedItems::classify({row("healthy", 3), row("hidden", -3891)}).empty());
}

TEST(StageJudges, Intruders) {
    const std::vector<StrandRow> rows = {row("in", 1100), row("atCurtain", 1000), row("atButton", 1200),
                                         row("off", 1100, false), row("ours", 1100, true, true)};
    const auto found = StageBoundary::intruders(1000, 1200, rows);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].bundle, "in");
    EXPECT_TRUE(StageBoundary::intruders(1300, 1200, rows).empty());
    EXPECT_TRUE(StageBoundary::intruders(std::nullopt, 1200, rows).empty());
    EXPECT_TRUE(StageBoundary::intruders(1000, std::nullopt, rows).empty());
}

TEST(StageJudges, ControlGuard) {
    using Seats = std::map<std::string, double>;
    const Seats swallowed = {{"orvelline.logo", 1000}, {"orvelline.hide.separator", 900},
                             {"orvelline.hide.separator2", 19000}};
    EXPECT_EQ(StageGuard::swallowedControls(swallowed), (std::vector<std::string>{"orvelline.logo"}));
    EXPECT_TRUE(StageGuard::tiedControls(swallowed).empty());
    const Seats tied = {{"orvelline.logo", 900}, {"orvelline.hide.separator", 900}};
    EXPECT_TRUE(StageGuard::swallowedControls(tied).empty());
    EXPECT_EQ(StageGuard::tiedControls(tied), (std::vector<std::string>{"orvelline.logo"}));
    const Seats noCurtain = {{"orvelline.logo", 1000}, {"orvelline.hide.toggle", 5}};
    EXPECT_TRUE(StageGuard::swallowedControls(noCurtain).empty());
    EXPECT_TRUE(StageGuard::tiedControls(noCurtain).empty());
}

TEST(StageJudges, MainStageOrderFixes) {
    const std::map<std::string, double> ranks = {{"belongs", 1140}, {"hiddenByRank", 1351}};
    auto rank = [&](const std::string& b) -> std::optional<double> {
        auto it = ranks.find(b);
        return it == ranks.end() ? std::nullopt : std::optional(it->second);
    };
    const std::vector<StrandRow> rows = {row("belongs", 1156), row("hiddenByRank", 1200), row("keyless", 1250),
                                         row("rightOfPivot", 1400)};
    EXPECT_EQ(MainStageOrder::fixes(1375, 1150, rows, rank),
              (std::vector<MainStageOrder::Fix>{{"belongs", "belongs", 1156, 1140}}));
    EXPECT_TRUE(MainStageOrder::fixes(std::nullopt, 1150, rows, rank).empty());
    EXPECT_TRUE(MainStageOrder::fixes(1375, std::nullopt, rows, rank).empty());
    EXPECT_TRUE(MainStageOrder::fixes(1375, 1150, {row("hiddenByRank", 1200)}, rank).empty());
}

class DomainRank : public orvtest::PositionsTest {};

TEST_F(DomainRank, IsTheSmallestStoredValue) {
    writeSeat("com.example.ranked", "A", 40);
    writeSeat("com.example.ranked", "B", 12);
    EXPECT_EQ(MainStageOrder::domainRank("com.example.ranked"), 12);
    EXPECT_FALSE(MainStageOrder::domainRank("com.example.none").has_value());
}

TEST(BarFitReport, WhoIsPushedOff) {
    const std::set<std::string> keep = {"SampleSync", "Alpha", "Beta", "Gamma", "Delta"};
    EXPECT_EQ(BarFit::report(keep, {{"SampleSync", -40}, {"SampleSync", -80}, {"Hidden", -500}, {"Alpha", -1}})
                  .evicted,
              (std::vector<std::string>{"SampleSync"}));
    EXPECT_FALSE(BarFit::report(keep, {{"Alpha", -1}, {"Beta", 400}, {"Gamma", std::nan("")}}).isOverfull());
    EXPECT_FALSE(BarFit::report({}, {{"Alpha", -40}}).isOverfull());

    EXPECT_EQ(BarFit::report(keep, {{"SampleSync", -40}}).sentence(),
              "Your menu bar is too full for this screen. 1 icon you asked to keep (SampleSync) is being pushed off "
              "by macOS, not hidden by Orvelline. Turning off a readout for this display setup is usually enough to "
              "bring it back.");
    const auto five = BarFit::report(keep, {{"SampleSync", -9}, {"Delta", -9}, {"Alpha", -9}, {"Gamma", -9}, {"Beta", -9}});
    EXPECT_EQ(five.sentence(),
              "Your menu bar is too full for this screen. 5 icons you asked to keep (Alpha, Beta, Delta, and others) "
              "are being pushed off by macOS, not hidden by Orvelline. Turning off a readout for this display setup "
              "is usually enough to bring them back.");
    EXPECT_EQ(BarFit::Report{}.sentence(), "");

    // Left of the curtain's divider an item is hidden by the curtain, not pushed off.
    EXPECT_EQ(BarFit::report(keep, {{"Alpha", -9000}, {"Beta", -40}}, -100).evicted, std::vector<std::string>{"Beta"});
}

// On the simulated Mac: a closed curtain pushes the items left of its divider
// off the bar; the plan keeps them all, yet none is blamed on macOS.
class BarFitLive : public orvtest::PositionsTest {};

TEST_F(BarFitLive, ItemsBehindTheCurtainAreNotPushedOff) {
    IconPlan keepAll;
    keepAll.show = {"special.AllOtherItems"};
    ASSERT_TRUE(keepAll.save(false));
    ASSERT_TRUE(joinAsProduct());
    SeatStore::setSeat(OwnItems::separatorName, 1200);
    ASSERT_TRUE(makeOwnItem(OwnItems::separatorName, CurtainState::dividerLabel, CurtainState::collapsedLength));
    int behind = 0;
    for (const auto& p : Census::placed()) behind += !p.ours && p.x < -1;
    ASSERT_GT(behind, 0) << "the closed curtain pushes some items off";
    EXPECT_FALSE(BarFit::live().isOverfull()) << BarFit::live().sentence();
}

} // namespace
