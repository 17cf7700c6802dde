// The item mover's pure rules: its self test, the environment's drag
// timing, press numbering and the choice of neighbour.
#include <cstdint>
#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "Orvelline/mover/ItemMover.hpp"
#include "Orvelline/mover/ItemMoverInternal.hpp"
#include "platform/events/SyntheticDrag.hpp"
#include "Orvelline/census/Spacing.hpp"
#include "Orvelline/barstate/SyntheticMouse.hpp"
#include "tests/census/BarTestSupport.hpp"

using namespace orv;
using platform::events::Event;
using platform::events::EventType;

namespace {

struct Ran {
    std::vector<std::string> names;
    std::vector<std::string> failed;
};

Ran runSelfTest() {
    Ran r;
    ItemMover::selfTest([&](const std::string& name, bool passed) {
        r.names.push_back(name);
        if (!passed) r.failed.push_back(name);
    });
    return r;
}

TEST(ItemMoverSelfTest, FortyNamedChecksPassInOrder) {
    unsetenv("ORVELLINE_DRAG_HOLD_MS");
    Ran r = runSelfTest();
    ASSERT_EQ(r.names.size(), 40u);
    EXPECT_TRUE(r.failed.empty()) << r.failed.front();
    EXPECT_EQ(std::set<std::string>(r.names.begin(), r.names.end()).size(), 40u);
    EXPECT_EQ(r.names.front(), "mouse number: the first press sits just above the system's count");
    EXPECT_EQ(r.names[15], "Drovik's inset icon is found in window 83 (the logged failure)");
    EXPECT_EQ(r.names.back(), "the pointer timing is sane (hold under 2 s, at least one step)");
}

TEST(ItemMoverSelfTest, ALongHoldInTheEnvironmentFailsOnlyTheTimingCheck) {
    setenv("ORVELLINE_DRAG_HOLD_MS", "2500", 1);
    Ran r = runSelfTest();
    unsetenv("ORVELLINE_DRAG_HOLD_MS");
    ASSERT_EQ(r.names.size(), 40u);
    ASSERT_EQ(r.failed.size(), 1u);
    EXPECT_EQ(r.failed[0], r.names.back());
}

TEST(PointerTiming, EnvironmentValuesAreWholeNumbersElseTheDefault) {
    struct Case {
        const char* variable;
        const char* value;
        int64_t hold, steps, stepMs;
    } cases[] = {
        {"ORVELLINE_DRAG_STEPS", "0", 250, 1, 16},
        {"ORVELLINE_DRAG_STEPS", "-3", 250, 1, 16},
        {"ORVELLINE_DRAG_STEPS", "many", 250, 16, 16},
        {"ORVELLINE_DRAG_STEPS", "4.5", 250, 16, 16},
        {"ORVELLINE_DRAG_STEPS", "", 250, 16, 16},
        {"ORVELLINE_DRAG_HOLD_MS", "+300", 300, 16, 16},
        {"ORVELLINE_DRAG_HOLD_MS", "99999999999999999999", 250, 16, 16},
        {"ORVELLINE_DRAG_HOLD_MS", " 300", 250, 16, 16},
        {"ORVELLINE_DRAG_STEP_MS", "-5", 250, 16, 0},
        {"ORVELLINE_DRAG_STEPS", "9223372036854775807", 250, INT64_MAX, 16},
    };
    for (const Case& c : cases) {
        setenv(c.variable, c.value, 1);
        const ItemMover::PointerTiming t = ItemMover::pointerTiming();
        unsetenv(c.variable);
        EXPECT_EQ(t.holdMs, c.hold) << c.variable << "=" << c.value;
        EXPECT_EQ(t.steps, c.steps) << c.variable << "=" << c.value;
        EXPECT_EQ(t.stepMs, c.stepMs) << c.variable << "=" << c.value;
    }
    // Whatever is asked, the path is held to the drag's cap.
    EXPECT_EQ(ItemMover::dragPath({0, 0}, {100, 0}, INT64_MAX).size(), size_t(platform::events::kMaxDragSteps));
}

TEST(PressNumbering, ReleasesBeforeAnyPressAndMovesCarryNoNumber) {
    MouseEventNumber n(true);
    Event up = Event::mouse(nullptr, EventType::LeftMouseUp, {0, 0});
    n.stamp(&up, false, [] { return int64_t(1848); });
    EXPECT_EQ(up.mouseEventNumber, 0);
    EXPECT_EQ(n.current, 0);
    n.stamp(nullptr, true, [] { return int64_t(7); }); // no event: nothing happens
    EXPECT_EQ(n.current, 0);
    n.stamp(&up, true, [] { return int64_t(1848); });
    EXPECT_EQ(up.mouseEventNumber, 1849);
}

class SharedNumbering : public orvtest::BarTest {};

TEST_F(SharedNumbering, FromMacOS27PressesStartAboveTheSystemsCountAndMovesAreLeftAlone) {
    ASSERT_TRUE(server().setOsVersion("27.0"));
    ASSERT_TRUE(SyntheticMouse::number().enabled);
    Event moved = Event::mouse(nullptr, EventType::MouseMoved, {1, 1});
    SyntheticMouse::stamp(moved, EventType::MouseMoved);
    EXPECT_EQ(moved.mouseEventNumber, 0);
    Event down = Event::mouse(nullptr, EventType::LeftMouseDown, {1, 1});
    SyntheticMouse::stamp(down, EventType::LeftMouseDown);
    EXPECT_EQ(down.mouseEventNumber, 1848 + 52 + 0 + 1);
    Event drag = Event::mouse(nullptr, EventType::LeftMouseDragged, {2, 1});
    SyntheticMouse::stamp(drag, EventType::LeftMouseDragged);
    Event right = Event::mouse(nullptr, EventType::RightMouseDown, {2, 1});
    SyntheticMouse::stamp(right, EventType::RightMouseDown);
    EXPECT_EQ(drag.mouseEventNumber, 1901);
    EXPECT_EQ(right.mouseEventNumber, 1902);
}

TEST_F(SharedNumbering, BeforeMacOS27NothingIsStamped) {
    ASSERT_FALSE(SyntheticMouse::number().enabled);
    Event down = Event::mouse(nullptr, EventType::LeftMouseDown, {1, 1});
    SyntheticMouse::stamp(down, EventType::LeftMouseDown);
    EXPECT_EQ(down.mouseEventNumber, 0);
    EXPECT_EQ(SyntheticMouse::number().current, 0);
}

TEST(ItemMoverNames, SidesAndRoutesReadOnlyTheirOwnRawValues) {
    for (ItemMover::Route r : ItemMover::allRoutes) {
        EXPECT_EQ(ItemMover::route(ItemMover::rawValue(r)), r);
    }
    EXPECT_EQ(ItemMover::side("leftOf"), ItemMover::Side::leftOf);
    EXPECT_EQ(ItemMover::side("rightOf"), ItemMover::Side::rightOf);
    for (const char* bad : {"LeftOf", "above", "", "left"}) {
        EXPECT_FALSE(ItemMover::side(bad)) << bad;
    }
    EXPECT_FALSE(ItemMover::route("hid"));
}

BarItem at(const std::string& app, double x, double y = 6, double w = 30) {
    BarItem i;
    i.app = app;
    i.frame = {x, y, w, 24};
    return i;
}

TEST(ChooseNeighbor, RightOfBecomesLeftOfWhateverSitsDirectlyRightOnTheStrip) {
    const BarItem moved = at("Moved", 500);
    const BarItem n = at("Neighbor", 800);
    const std::vector<BarItem> census = {at("Far", 1000), at("Near", 842), at("Stray", 830, 97), moved, n,
                                         at("Gone", -30)};
    auto c = ItemMover::detail::chooseNeighbor(moved, ItemMover::Side::rightOf, n, census);
    EXPECT_EQ(c.neighbor.app, "Near");
    EXPECT_EQ(c.side, ItemMover::Side::leftOf);
    // The rightmost item on its strip keeps the right-of move.
    auto last = ItemMover::detail::chooseNeighbor(moved, ItemMover::Side::rightOf, census[0], census);
    EXPECT_EQ(last.neighbor.app, "Far");
    EXPECT_EQ(last.side, ItemMover::Side::rightOf);
    // The moved item itself is never its own neighbour; left-of is taken as asked.
    const BarItem self = at("Self", 801);
    auto s = ItemMover::detail::chooseNeighbor(self, ItemMover::Side::rightOf, n, {self});
    EXPECT_EQ(s.side, ItemMover::Side::rightOf);
    EXPECT_EQ(ItemMover::detail::chooseNeighbor(moved, ItemMover::Side::leftOf, n, census).neighbor.app, "Neighbor");
}

class LiveWindowList : public orvtest::BarTest {};

TEST_F(LiveWindowList, MalformedEntriesAreSkippedAndStatusWindowsKept) {
    ASSERT_EQ(server().setKnob("windowListGarbage", "on"), "");
    const auto windows = ItemMover::liveWindows();
    size_t status = 0;
    for (const auto& w : windows) {
        EXPECT_NE(w.id, 0u);
        if (w.layer == ItemMover::statusLevel) ++status;
    }
    size_t onScreen = 0;
    for (const auto& w : server().windows(platform::ws::kWindowListOnScreenOnly))
        if (w.layer == platform::ws::kStatusWindowLayer) ++onScreen;
    EXPECT_EQ(status, onScreen);
    EXPECT_EQ(windows.size(), server().windows(platform::ws::kWindowListOnScreenOnly).size());
}

} // namespace

// A landed item sits one gap from its neighbour, and at the system's default
// spacing that gap (12 points) is wider than the 10-point band: a move that
// landed must not read as refused. The gap is the one measured on the bar.
TEST(LandingBand, ReachesAcrossTheGapMeasuredBetweenNeighbours) {
    const platform::Rect neighbor{500, 0, 32, 24};
    const platform::Rect twelveLeft{500 - 12 - 36, 0, 36, 24};
    struct Case {
        std::optional<double> gap;
        double reach;
        bool lands;
    } cases[] = {{std::nullopt, 10, false}, {12, 14, true}, {3, 10, false}, {20, 22, true}, {500, 66, true}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ItemMover::landingReach(c.gap), c.reach);
        EXPECT_EQ(ItemMover::landed(twelveLeft, neighbor, ItemMover::Side::leftOf, ItemMover::landingReach(c.gap)),
                  c.lands);
    }
    // Never wider than one item's reach: 24 points out stays a miss at the default gap.
    EXPECT_FALSE(ItemMover::landed({500 - 24 - 36, 0, 36, 24}, neighbor, ItemMover::Side::leftOf,
                                   ItemMover::landingReach(12)));

    // The gap left of an item: to the nearest frame ending left of it on its strip.
    const std::vector<platform::Rect> bar{{400, 0, 30, 24}, {442, 0, 46, 24}, {500, 0, 32, 24},
                                          {470, 300, 28, 24} /* another strip */, {495, 0, 0, 24} /* zero width */};
    EXPECT_EQ(ItemMover::gapLeftOf(neighbor, bar), 12.0);
    EXPECT_EQ(ItemMover::gapLeftOf({442, 0, 46, 24}, bar), 12.0);
    EXPECT_FALSE(ItemMover::gapLeftOf({400, 0, 30, 24}, bar)) << "nothing left of the leftmost";
}

// A move's reach comes from the neighbour's gap for left-of, from the
// item's own gap for right-of, and from its window when nothing sits left.
TEST(LandingBand, EachMoveMeasuresTheGapItWillLandAcross) {
    auto at = [](const std::string& app, platform::Rect f) {
        BarItem i;
        i.app = app;
        i.frame = f;
        i.el = platform::ax::Element::application(int(f.minX()));
        return i;
    };
    const BarItem left = at("Left", {300, 0, 30, 24}), item = at("Item", {342, 0, 30, 24}),
                  neighbor = at("Neighbor", {392, 0, 30, 24});
    const std::vector<BarItem> census{left, item, neighbor};
    using ItemMover::detail::reachFor;
    EXPECT_DOUBLE_EQ(reachFor(item, ItemMover::Side::leftOf, neighbor, census, item.frame, std::nullopt), 22);
    EXPECT_DOUBLE_EQ(reachFor(item, ItemMover::Side::rightOf, neighbor, census, item.frame, std::nullopt), 14);
    const platform::Rect window{336, 0, 42, 24}; // 6 points each side
    EXPECT_DOUBLE_EQ(reachFor(left, ItemMover::Side::rightOf, neighbor, census, left.frame, window), 14);
    EXPECT_DOUBLE_EQ(reachFor(left, ItemMover::Side::rightOf, neighbor, census, left.frame, std::nullopt), 10);
}
