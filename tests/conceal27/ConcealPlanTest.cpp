// The pure rules of the macOS 27 concealment and of making room.
#include <cmath>

#include <gtest/gtest.h>

#include "Orvelline/conceal27/ConcealPlan27.hpp"
#include "platform/defaults/Defaults.hpp"
#include "tests/support/SupportDir.hpp"

using namespace orv;
using namespace orv::ConcealPlan27;
using L = RevealLevel27;
using K = PlanSide;

TEST(ConcealPlan, ConcealedPerLevelNeedsEveryRowOfAnAppOnAHiddenSide) {
    const Rows rows{{"row1", K::hide},   {"row2", K::alwaysHide}, {"split", K::hide}, {"split", K::keep},
                    {"odd", K::unknown}, {"", K::hide},           {"own", K::hide},   {"late", K::alwaysHide},
                    {"late", K::hide}};
    EXPECT_EQ(concealed(rows, L::allHidden, {"own"}), (BundleSet{"row1", "row2", "late"}));
    EXPECT_EQ(concealed(rows, L::rowOneShown, {}), (BundleSet{"row2"}));
    EXPECT_TRUE(concealed(rows, L::allShown, {}).empty());
    // A keep row seen first keeps the app visible whatever follows.
    EXPECT_TRUE(concealed({{"a", K::keep}, {"a", K::hide}}, L::allHidden, {}).empty());
}

TEST(ConcealPlan, HomeBlockersMatchTheFolderNotAStringPrefix) {
    const std::map<std::string, std::string> paths{{"home", "/Users/q/Applications/A.app"},
                                                   {"sibling", "/Users/qx/Applications/B.app"},
                                                   {"system", "/Applications/C.app"}};
    for (const std::string home : {"/Users/q", "/Users/q/"})
        EXPECT_EQ(homeBlockers({"home", "sibling", "system", "unknown"}, paths, home), std::vector<std::string>{"home"});
}

TEST(ConcealPlan, ResolveAllowlistAndKeepingQuit) {
    EXPECT_EQ(resolve({"t"}, L::allHidden, {"b"}, false).leaving, std::vector<std::string>{"b"});
    auto open = resolve({"t"}, L::rowOneShown, {"b"}, false);
    EXPECT_TRUE(open.target.empty());
    EXPECT_EQ(open.openedFor, std::vector<std::string>{"b"});
    EXPECT_TRUE(resolve({"t"}, L::allHidden, {}, true).target.empty());
    EXPECT_EQ(resolve({"t"}, L::rowOneShown, {}, false).target, BundleSet{"t"});

    EXPECT_EQ(allowlist({"c"}, {"c", "b", "z"}, "a"), (std::vector<std::string>{"a", "b", "z"}));
    EXPECT_EQ(keepingQuit({"t"}, {"gone", "runs", "placed", "lifted"}, {"runs"}, {"placed"}, {"lifted"}, true),
              (BundleSet{"t", "gone"}));
    EXPECT_EQ(keepingQuit({"t"}, {"gone"}, {}, {}, {}, false), BundleSet{"t"});
}

TEST(ConcealPlan, ForcedReapplyIsRedundantOnlyWhenTheLiveAssertionCoversIt) {
    struct Case {
        BundleSet target, concealed;
        bool live;
        BundleSet needed, liveAllow;
        int32_t agent, liveAgent;
        bool redundant;
    } cases[] = {
        {{"x"}, {"x"}, true, {"a"}, {"a", "b"}, 7, 7, true},
        {{"x"}, {"x"}, true, {"a", "new"}, {"a"}, 7, 7, false},
        {{"x"}, {"x"}, true, {"a"}, {"a"}, 8, 7, false},
        {{"x"}, {"x"}, true, {"a"}, {"a"}, 0, 0, false},
        {{"x"}, {"y"}, true, {"a"}, {"a"}, 7, 7, false},
        {{"x"}, {"x"}, false, {"a"}, {"a"}, 7, 7, false},
        {{}, {}, true, {}, {}, 7, 7, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redundantForced(c.target, c.concealed, c.live, c.needed, c.liveAllow, c.agent, c.liveAgent),
                  c.redundant);
}

TEST(ConcealPlan, ProcessKeysAndChanges) {
    const std::vector<ProcessEntry> list{{5, "a"}, {6, std::nullopt}, {7, ""}, {0, "z"}, {-3, std::nullopt}};
    EXPECT_EQ(nameable(list), std::set<int32_t>{5});
    EXPECT_EQ(unnamed(list), (std::set<int32_t>{6, 7}));
    auto c = runningChange({1, 2}, {2, 3});
    EXPECT_TRUE(c.launched && c.quit);
    c = runningChange({1, 2}, {1});
    EXPECT_TRUE(!c.launched && c.quit);
}

TEST(ConcealPlan, PlaceableAndCache) {
    PlacedItem seen("a", "A", "one"), missed("a", "A", "two"), quit("q", "Q", "x");
    auto out = placeable({seen}, {seen, missed, quit}, {"a"});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].label, "two");
    EXPECT_TRUE(cacheUsable(4.99, {"a"}, {"a"}, false));
    EXPECT_FALSE(cacheUsable(5.0, {"a"}, {"a"}, false));
    EXPECT_FALSE(cacheUsable(std::nan(""), {"a"}, {"a"}, false));
    EXPECT_FALSE(cacheUsable(1, {"a"}, {"a"}, true));
}

TEST(ConcealPlan, KeepOnBarReadsTheStoredListAndFallsBackToTheSibling) {
    orvtest::useScratchSupportDir();
    auto& d = platform::Defaults::standard();
    EXPECT_EQ(keepOnBar(), BundleSet{"com.zentrova.varnick"});
    ASSERT_TRUE(d.set(keepOnBarKey, platform::Value(platform::ValueArray{})));
    EXPECT_TRUE(keepOnBar().empty()) << "a stored empty list keeps nothing";
    ASSERT_TRUE(d.set(keepOnBarKey, platform::Value(platform::ValueArray{platform::Value(std::string("com.x"))})));
    EXPECT_EQ(keepOnBar(), BundleSet{"com.x"});
    ASSERT_TRUE(d.set(keepOnBarKey, platform::Value(std::string("not a list"))));
    EXPECT_EQ(keepOnBar(), BundleSet{"com.zentrova.varnick"});
}

TEST(ConcealPlan, MakeRoomTakesWholeAppsNearestFirstUntilItFits) {
    std::vector<Seat> seats{{"own", 1145, 37, false},   {"own", 1611, 380, false}, {"com.apple.MenuBarAgent", 1860, 60, false},
                            {"app.a", 1180, 30, true},  {"app.b", 1240, 40, true}, {"app.b", 1290, 40, true},
                            {"app.c", 1350, 120, true}, {"", 1400, 10, true}};
    auto r = makeRoom(seats, 663.5);
    EXPECT_DOUBLE_EQ(r.need, 717);
    EXPECT_EQ(r.apps, (std::vector<std::string>{"app.a", "app.b"}));
    EXPECT_EQ(r.order, (std::vector<std::string>{"app.a", "app.b", "app.c"}));
    EXPECT_TRUE(makeRoom(seats, 900).apps.empty());
    // Ranked apps follow their ranks; an unranked one goes first.
    auto ranked = makeRoom(seats, 663.5, 8, ranks({"#app.c#Meter", "app.a#A", "app.c#Other", "app.b#B"}));
    EXPECT_EQ(ranked.order, (std::vector<std::string>{"app.c", "app.a", "app.b"}));
    EXPECT_EQ(ranks({"#app.c#Meter", "##", "app.a#A", "app.c#x"}), (std::map<std::string, int>{{"app.c", 0}, {"app.a", 2}}));
}

TEST(ConcealPlan, RoomStepProbeAndAnchor) {
    EXPECT_EQ(roomStep(true, std::nullopt, std::nullopt, 0, 2, true), 1) << "a blocked step down still grows";
    EXPECT_EQ(roomStep(false, 38.1, 22.0, 1, 2, false), 0);
    EXPECT_FALSE(roomStep(false, 38.0, 22.0, 1, 2, false));
    EXPECT_FALSE(roomStep(false, 99.0, 22.0, 0, 2, false)) << "nothing left to give back";
    EXPECT_FALSE(roomStep(false, std::nullopt, 22.0, 1, 2, false));
    EXPECT_EQ(overflowShown({{true, 928}}, 848), false) << "80 points is the window's end";
    EXPECT_EQ(overflowShown({{true, 927.9}}, 848), true);
    EXPECT_EQ(roomAnchorY(std::nullopt, {{1200, 45}, {1300, 6}}, 0, 1512, 0), 6.0) << "40 points from the top is too far";
    EXPECT_EQ(roomAnchorY(std::nullopt, {{1512, 6}}, 0, 1512, 0), std::nullopt) << "the screen's max x is outside";
}
