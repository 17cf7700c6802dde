// The divider search, the position scale and the one plan edit.
#include "Orvelline/census/DividerPlanner.hpp"
#include "Orvelline/census/DividerSelfTest.hpp"
#include "Orvelline/census/IconPlanEditor.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/PlanIndex.hpp"
#include "Orvelline/census/PositionScale.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "tests/census/BarTestSupport.hpp"

using namespace orv;
using DividerSelfTest::bar;
using DividerSelfTest::plan;

namespace {

constexpr const char* F = "com.apple.finder";
constexpr const char* S = "com.apple.Safari";
constexpr const char* D = "com.apple.Dock";
const std::string kHideFinderShowSafari[2] = {"com.apple.Safari-Item-0", "com.apple.finder-Item-0"};

IconPlan common() { return plan({kHideFinderShowSafari[0]}, {kHideFinderShowSafari[1]}); }

std::vector<double> xs(const std::vector<Misplaced>& m) {
    std::vector<double> out;
    for (const auto& i : m) out.push_back(i.item.x);
    return out;
}

class Planner : public orvtest::BarTest {};

} // namespace

TEST_F(Planner, RefusalsAreSentencesWithWhatWasGathered) {
    struct Case {
        std::vector<PlacedItem> census;
        IconPlan plan;
        std::string refusal;
        size_t unreadable;
    } cases[] = {
        {bar({{F, "One", 100}}), IconPlan(), "No arrangement imported yet, so there is nothing to aim for.", 0},
        {{PlacedItem("com.zentrova.orvelline", "Orvelline", "Orvelline divider", "", 500, 8, 0, true, true)}, common(),
         "The census returned no other apps' items, so there is nothing to place.", 0},
        {bar({{F, "One", -30000}, {S, "Two", -1.5}}), common(),
         "Every icon is off-screen right now, so none of their positions can be read.", 2},
        {bar({{"com.getdropbox.dropbox", "Dropbox", 300}}), common(),
         "None of the icons in the bar right now appear in the imported arrangement.", 0},
    };
    for (const auto& c : cases) {
        auto a = DividerPlanner::analyse(c.census, c.plan, std::nullopt);
        EXPECT_EQ(a.refusal, c.refusal);
        EXPECT_EQ(a.unreadable.size(), c.unreadable);
        EXPECT_EQ(a.targetX, 0);
        EXPECT_FALSE(a.perfect());
    }
}

TEST_F(Planner, TheDividerGoesWhereTheFewestItemsAreOnTheWrongSide) {
    auto sep = DividerPlanner::analyse(bar({{F, "One", 100}, {F, "Two", 200}, {S, "Three", 300}, {S, "Four", 400}}),
                                       common(), std::nullopt);
    EXPECT_TRUE(sep.perfect());
    EXPECT_EQ(sep.targetX, 250);
    EXPECT_EQ(sep.scored, 4);
    EXPECT_EQ(sep.agreed, 4);
    EXPECT_EQ(sep.agreement(), 1.0);

    auto inter = DividerPlanner::analyse(
        bar({{F, "One", 100}, {S, "Two", 200}, {F, "Three", 300}, {S, "Four", 400}}), common(), std::nullopt);
    EXPECT_FALSE(inter.refusal);
    EXPECT_FALSE(inter.perfect());
    EXPECT_EQ(inter.agreed, 3);
    ASSERT_EQ(inter.misplaced.size(), 1u);
    const auto& m = inter.misplaced.front();
    EXPECT_EQ(m.instruction(), m.wanted == PlanSide::hide ? "Command-drag " + m.item.label + " to the LEFT of the divider"
                                                          : "Command-drag " + m.item.label + " to the RIGHT of the divider");

    // The worst spot lists its misplaced items left to right.
    auto backwards = DividerPlanner::analyse(bar({{S, "A", 100}, {S, "B", 200}, {F, "C", 300}, {F, "D", 400}}),
                                             common(), std::nullopt);
    EXPECT_EQ(backwards.agreed, 2);
    const auto misplacedXs = xs(backwards.misplaced);
    EXPECT_EQ(misplacedXs.size(), 2u);
    EXPECT_TRUE(std::is_sorted(misplacedXs.begin(), misplacedXs.end()));
}

TEST_F(Planner, OffScreenItemsAreUnreadableAndTheBoundIsMinusOne) {
    auto a = DividerPlanner::analyse(bar({{F, "One", -30000}, {S, "Two", 400}}), common(), std::nullopt);
    EXPECT_EQ(a.unreadable.size(), 1u);
    EXPECT_EQ(a.scored, 1);
    EXPECT_FALSE(a.refusal);
    auto edge = DividerPlanner::analyse(bar({{F, "One", -1}, {S, "Two", -1.5}, {S, "Three", 400}}), common(),
                                        std::nullopt);
    EXPECT_EQ(edge.scored, 2);
    ASSERT_EQ(edge.unreadable.size(), 1u);
    EXPECT_EQ(edge.unreadable.front().x, -1.5);
}

TEST_F(Planner, TiesGoToTheGapNearestTheDividerAndUnmentionedAppsDoNotVote) {
    const auto b = bar({{F, "One", 100}, {D, "Pad1", 200}, {D, "Pad2", 300}, {D, "Pad3", 400}, {S, "Two", 500}});
    EXPECT_EQ(DividerPlanner::analyse(b, common(), 460.0).targetX, 450);
    EXPECT_EQ(DividerPlanner::analyse(b, common(), 110.0).targetX, 150);
    auto none = DividerPlanner::analyse(b, common(), std::nullopt);
    EXPECT_EQ(none.targetX, 150);
    EXPECT_EQ(none.scored, 2);
    EXPECT_TRUE(none.ambiguous.empty());

    // With a catch-all on the hidden side the Dock's items are scored too.
    auto all = DividerPlanner::analyse(b, plan({kHideFinderShowSafari[0]}, {kHideFinderShowSafari[1], IconPlan::catchAllId}),
                                       std::nullopt);
    EXPECT_EQ(all.scored, 5);
    EXPECT_EQ(all.targetX, 450);
    EXPECT_TRUE(all.perfect());
}

TEST_F(Planner, ItemsHalfAPointApartLeaveNoGapBetweenThem) {
    auto close = DividerPlanner::analyse(bar({{F, "One", 100}, {S, "Two", 100.5}}), common(), std::nullopt);
    EXPECT_FALSE(close.perfect());
    auto apart = DividerPlanner::analyse(bar({{F, "One", 100}, {S, "Two", 100.6}}), common(), std::nullopt);
    EXPECT_TRUE(apart.perfect());
    EXPECT_DOUBLE_EQ(apart.targetX, 100.3);
}

TEST_F(Planner, AnUnnamedItemOfASplitAppIsAmbiguousAndOwnItemsNeverVote) {
    const IconPlan split = plan({std::string(F) + "-Bluetooth", kHideFinderShowSafari[0]}, {std::string(F) + "-Battery"});
    auto census = bar({{F, "Battery", 100}, {F, "Item-0", 150}, {F, "Bluetooth", 300}, {S, "Two", 400}});
    census.emplace_back("com.zentrova.orvelline", "Orvelline", "Orvelline divider", "", 120, 8, 0, true, true);
    auto a = DividerPlanner::analyse(census, split, std::nullopt);
    ASSERT_EQ(a.ambiguous.size(), 1u);
    EXPECT_EQ(a.ambiguous.front().label, "Item-0");
    EXPECT_EQ(a.scored, 3);
    EXPECT_TRUE(a.perfect());
    EXPECT_GT(a.targetX, 100);
    EXPECT_LT(a.targetX, 300);
}

TEST_F(Planner, TheScaleInterpolatesBetweenFallingAnchorsAndNeverExtrapolates) {
    using A = PositionScale::Anchor;
    const std::vector<A> a = {{100, 900}, {200, 700}, {400, 100}};
    EXPECT_EQ(PositionScale::position(150, a), 800.0);
    EXPECT_EQ(PositionScale::position(300, a), 400.0);
    for (double x : {10.0, 100.0, 400.0, 900.0}) {
        EXPECT_EQ(PositionScale::position(x, a), std::nullopt) << x;
    }
    EXPECT_EQ(PositionScale::position(150, {{100, 900}}), std::nullopt);

    EXPECT_EQ(PositionScale::monotone({{100, 900}, {200, 950}, {400, 100}}), (std::vector<A>{{100, 900}, {400, 100}}));
    EXPECT_EQ(PositionScale::monotone({{400, 100}, {200, 950}, {100, 900}}), (std::vector<A>{{100, 900}, {400, 100}}));
    EXPECT_EQ(PositionScale::monotone(a), a);
}

TEST_F(Planner, AnchorsComeFromOwnItemsByNameThenByLabel) {
    SeatStore::setSeat("orvelline.clock", 550);
    SeatStore::setSeat("orvelline.hide.separator", 908);
    SeatStore::setSeat("orvelline.logo", 906);
    SeatStore::setSeat("orvelline.combined", 525);
    auto ownItem = [](const std::string& id, const std::string& label, double x) {
        return PlacedItem("com.zentrova.orvelline", "Orvelline", label, id, x, 20, 0, true, true);
    };
    using A = PositionScale::Anchor;
    // Identifiers first (a repeat counts once); the divider by its label.
    EXPECT_EQ(PositionScale::ownAnchors({ownItem("orvelline.clock", "Clock", 1200), ownItem("orvelline.clock", "Clock", 1300),
                                         ownItem("", "Orvelline divider", 1000), ownItem("", "Orvelline", -3000)}),
              (std::vector<A>{{1200, 550}, {1000, 908}}));
    // The combined item is the one own item that is not the curtain's.
    EXPECT_EQ(PositionScale::ownAnchors({ownItem("", "Orvelline divider", 1000), ownItem("", "12:30 Sunny", 1100)}),
              (std::vector<A>{{1000, 908}, {1100, 525}}));
    // A readout that names itself is not the combined item.
    EXPECT_EQ(PositionScale::ownAnchors({ownItem("", "Orvelline divider", 1000), ownItem("orvelline.weather", "Sunny", 1100)}),
              (std::vector<A>{{1000, 908}}));
    EXPECT_TRUE(PositionScale::ownAnchors({PlacedItem("com.other", "Other", "Orvelline divider", "orvelline.clock", 1000)})
                    .empty());
}

TEST_F(Planner, StoredPositionsOfAnotherAppAreReadFromItsDomain) {
    server().state(); // the simulated Mac writes its apps' preferences when it starts
    auto dropbox = PositionScale::positions("com.getdropbox.dropbox");
    EXPECT_EQ(dropbox, (std::vector<std::pair<std::string, double>>{{"Item-0", 930}}));
    EXPECT_TRUE(PositionScale::positions("com.example.never.installed").empty());
    EXPECT_TRUE(PositionScale::positions("").empty());
}

TEST_F(Planner, SettingASideMovesTheItemsIdsAndOnlyThose) {
    const std::string f = std::string(F) + "-";
    const PlacedItem finderItem(F, "Finder", "Match", "", 100);
    struct Case {
        const char* what;
        IconPlan before;
        PlacedItem item;
        PlanSide to;
        std::optional<int> index;
        IconPlanEditor::Result result;
        IconPlan after;
    } cases[] = {
        {"the unknown side changes nothing", common(), finderItem, PlanSide::unknown, std::nullopt, {}, common()},
        {"one id moves to the end of the other list",
         plan({f + "Item-0"}, {"com.apple.Dock-Item-0"}), finderItem, PlanSide::hide, std::nullopt,
         {{f + "Item-0"}, false, false}, plan({}, {"com.apple.Dock-Item-0", f + "Item-0"})},
        {"a whole application on one side moves together",
         plan({}, {f + "Item-0", f + "Item-1"}), finderItem, PlanSide::keep, std::nullopt,
         {{f + "Item-0", f + "Item-1"}, true, false}, plan({f + "Item-0", f + "Item-1"}, {})},
        // A suffix the old probe label ("unmatchable") contained must not
        // make a split application look like one entry.
        {"a split application moves only the item's own id",
         plan({f + "Match"}, {f + "Battery"}), finderItem, PlanSide::hide, 0,
         {{f + "Match"}, false, false}, plan({}, {f + "Match", f + "Battery"})},
        {"an item the plan lacks gets an id made up",
         plan({S + std::string("-Item-0")}, {}), PlacedItem("com.getdropbox.dropbox", "Dropbox", "Dropbox", "", 1),
         PlanSide::keep, 0, {{"com.getdropbox.dropbox-Item-0"}, false, true},
         plan({"com.getdropbox.dropbox-Item-0", S + std::string("-Item-0")}, {})},
        {"no entry and no bundle id changes nothing", common(), PlacedItem("", "pid 99", "x", "", 1), PlanSide::keep,
         std::nullopt, {}, common()},
    };
    for (auto& c : cases) {
        IconPlan p = c.before;
        EXPECT_EQ(IconPlanEditor::setSide(c.item, c.to, c.index, p), c.result) << c.what;
        EXPECT_EQ(p.show, c.after.show) << c.what;
        EXPECT_EQ(p.hide, c.after.hide) << c.what;
        EXPECT_EQ(p.alwaysHide, c.after.alwaysHide) << c.what;
    }
}

// One item of an application that shows several on the bar: the others keep
// their side, or the whole application moves and the edit says so.
TEST_F(Planner, MovingOneOfSeveralItemsLeavesItsSiblingsWhereThePlanHadThem) {
    const std::string f = std::string(F) + "-";
    using N = IconPlanEditor::BarNeighbour;
    const PlacedItem battery(F, "Finder", "Battery, 76 percent", "com.apple.menuextra.battery", 100);
    const PlacedItem wifi(F, "Finder", "Wi-Fi, connected, 3 bars", "com.apple.menuextra.wifi", 140);
    const PlacedItem weather(F, "Finder", "Weather, 18°, Cloudy", "", 180);
    const PlacedItem twin(F, "Finder", "Battery, 76 percent", "com.apple.menuextra.battery", 220);
    const PlacedItem mark(F, "Finder", "‹", "", 260);
    const std::string ownBattery = f + "com.apple.menuextra.battery";
    struct Case {
        const char* what;
        IconPlan before;
        std::vector<N> bar;
        PlanSide to;
        IconPlanEditor::Result result;
        IconPlan after;
    } cases[] = {
        {"a whole-application id splits into one id per icon, the others on its side",
         plan({}, {f + "Item-0"}), {{battery, PlanSide::hide}, {wifi, PlanSide::hide}, {weather, PlanSide::keep}},
         PlanSide::keep, {{ownBattery}, false, true},
         plan({ownBattery}, {f + "com.apple.menuextra.wifi", f + "Weather"})},
        {"an application the plan lacks: the others are planned where they sit", plan({}, {}),
         {{battery, PlanSide::keep}, {wifi, PlanSide::keep}}, PlanSide::hide, {{ownBattery}, false, true},
         plan({f + "com.apple.menuextra.wifi"}, {ownBattery})},
        {"the others already on the target side: one id still serves", plan({}, {}),
         {{battery, PlanSide::keep}, {wifi, PlanSide::hide}}, PlanSide::hide, {{f + "Item-0"}, false, true},
         plan({}, {f + "Item-0"})},
        {"a twin that cannot be told apart: the whole application moves", plan({}, {f + "Item-0"}),
         {{battery, PlanSide::hide}, {twin, PlanSide::hide}, {wifi, PlanSide::hide}}, PlanSide::keep,
         {{f + "Item-0"}, true, false}, plan({f + "Item-0"}, {})},
        {"a sibling too short to name: the whole application moves", plan({}, {}),
         {{battery, PlanSide::keep}, {mark, PlanSide::keep}}, PlanSide::hide, {{f + "Item-0"}, true, true},
         plan({}, {f + "Item-0"})},
        {"another application's items change nothing", plan({}, {f + "Item-0"}),
         {{battery, PlanSide::hide}, {PlacedItem(S, "Safari", "Safari", "", 9), PlanSide::keep}}, PlanSide::keep,
         {{f + "Item-0"}, false, false}, plan({f + "Item-0"}, {})},
    };
    for (auto& c : cases) {
        IconPlan p = c.before;
        EXPECT_EQ(IconPlanEditor::setSide(battery, c.to, std::nullopt, p, c.bar), c.result) << c.what;
        EXPECT_EQ(p.show, c.after.show) << c.what;
        EXPECT_EQ(p.hide, c.after.hide) << c.what;
        // The plan reads back as meant: the item on its new side, each
        // sibling where it was planned (or sat), unless all moved together.
        const PlanIndex before(c.before, false), after(p, false);
        EXPECT_EQ(after.side(battery), c.to) << c.what;
        for (const auto& n : c.bar) {
            if (n.item.bundle != F || n.item == battery || c.result.wholeApp) continue;
            const PlanSide was = before.side(n.item) == PlanSide::unknown ? n.where : before.side(n.item);
            EXPECT_EQ(after.side(n.item), was) << c.what << ": " << n.item.label;
        }
    }
}

TEST_F(Planner, AnEditRemovesEveryCopyClampsTheIndexAndSignsAnUnsignedPlan) {
    IconPlan p;
    p.show = {"com.apple.Dock-Item-0"};
    p.hide = {"com.apple.finder-Item-0", "com.apple.Dock-Item-1"};
    p.alwaysHide = {"com.apple.finder-Item-0"};
    IconPlanEditor::setSide(PlacedItem(F, "Finder", "x", "", 1), PlanSide::keep, 99, p, true,
                            ProfileImport::installedNow());
    EXPECT_EQ(p.show, (std::vector<std::string>{"com.apple.Dock-Item-0", "com.apple.finder-Item-0"}));
    EXPECT_EQ(p.hide, std::vector<std::string>{"com.apple.Dock-Item-1"});
    EXPECT_TRUE(p.alwaysHide.empty());
    EXPECT_EQ(p.source, "Edited here");

    IconPlan imported = common();
    imported.source = "the incumbent";
    IconPlanEditor::setSide(PlacedItem(S, "Safari", "x", "", 1), PlanSide::alwaysHide, -4, imported);
    EXPECT_EQ(imported.alwaysHide, std::vector<std::string>{"com.apple.Safari-Item-0"});
    EXPECT_EQ(imported.source, "the incumbent");
}

TEST_F(Planner, TheReportReadsTheLiveBarAgainstTheSavedPlanAndWritesNothing) {
    // It lays out more items than fit beside the front app's menus.
    ASSERT_EQ(server().setKnob("menusTakeRoom", "off"), "");
    ASSERT_TRUE(joinAsProduct());
    OwnItems::seedPositions();
    ASSERT_TRUE(makeOwnItem("orvelline.clock", "Clock"));
    ASSERT_TRUE(makeOwnItem("orvelline.logo", "Orvelline"));
    ASSERT_TRUE(makeOwnItem("orvelline.hide.separator", "Orvelline divider", 8));
    IconPlan saved = plan({"com.getdropbox.dropbox"}, {"com.anthropic.claudefordesktop", "com.zentrova.zelbrow"});
    saved.source = "the incumbent";
    saved.importedAt = "2026-12-01 10:00";
    ASSERT_TRUE(saved.save(false));

    auto report = [] {
        std::vector<std::string> lines;
        EXPECT_EQ(DividerSelfTest::report([&](const std::string& l) { lines.push_back(l); }), 0);
        std::string all;
        for (const auto& l : lines) all += l + "\n";
        return all;
    };
    double dividerX = 0;
    size_t items = 0;
    for (const auto& p : Census::placed()) {
        ++items;
        if (p.identifier == "orvelline.hide.separator") dividerX = p.x;
    }
    const auto seatsBefore = OwnItems::currentSeats();
    std::string text = report();
    EXPECT_NE(text.find("census: " + std::to_string(items) + " items, " + std::to_string(items - 3) + " not ours\n"),
              std::string::npos) << text;
    EXPECT_NE(text.find("plan:   1 keep / 2 hide  [the incumbent 2026-12-01 10:00]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("divider is at x=" + std::to_string(long(dividerX)) + ", stored position 908\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("satisfies 3 of 3 (100%)"), std::string::npos) << text;
    EXPECT_NE(text.find("scale anchors: 3 unambiguous (x,position) pairs  "), std::string::npos) << text;
    EXPECT_EQ(text.find("remaining Command-drags"), std::string::npos) << text;

    // Dropbox now belongs behind the divider, to the right of two shown apps.
    plan({"com.nordvpn.macos", "com.zentrova.zelbrow"}, {"com.getdropbox.dropbox"}).save(false);
    text = report();
    EXPECT_NE(text.find("satisfies 2 of 3 (67%)"), std::string::npos) << text;
    EXPECT_NE(text.find("\nremaining Command-drags (1):\n  \u00b7 Command-drag Dropbox to the LEFT of the divider   [Dropbox]\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(OwnItems::currentSeats(), seatsBefore);
}
