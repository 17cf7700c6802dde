// The own divider dragged to an x through the simulated Mac, and the
// sentences of every way it can end.
#include <cmath>

#include <gtest/gtest.h>

#include "Orvelline/census/DividerPlanner.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/mover/DividerDrag.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/events/Events.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/census/BarTestSupport.hpp"

using namespace orv;
namespace ev = platform::events;

namespace {

class DividerDragTest : public orvtest::BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        // It lays out more items than fit beside the front app's menus.
        ASSERT_EQ(server().setKnob("menusTakeRoom", "off"), "");
        ASSERT_TRUE(joinAsProduct());
        ev::clearPostLog();
    }
    // The open curtain's divider (8 points) at its default seat, between Wi-Fi and Dropbox.
    static std::optional<uint64_t> makeDivider(double length = 8) {
        return makeOwnItem("orvelline.hide.separator", "Orvelline divider", length);
    }
};

TEST(DividerDragSteps, OneStepPerTwentyPointsAndNeverFewerThanTwelve) {
    EXPECT_EQ(DividerDrag::steps(1000, 1100), 12);
    EXPECT_EQ(DividerDrag::steps(1000, 600), 20);
    EXPECT_EQ(DividerDrag::steps(1000, 1250), 12);
    EXPECT_EQ(DividerDrag::steps(1000, 1000), 12);
}

TEST_F(DividerDragTest, OnlyThisAppsMainDividerIsTaken) {
    const int me = platform::host::pid();
    const int other = *pidOf("com.zentrova.varnick");
    // Found by its owner's bundle and its autosave name, whatever its label says.
    auto bar = [](int pid, const std::string& autosave, double x, const std::string& label = "Orvelline divider") {
        BarItem i;
        i.pid = pid;
        i.identifier = autosave;
        i.label = label;
        i.frame = {x, 6, 8, 24};
        return i;
    };
    const std::string main = "orvelline.hide.separator", always = "orvelline.hide.separator2";
    EXPECT_FALSE(DividerDrag::dividerFrame({bar(other, main, 10), bar(me, always, 20), bar(me, "", 25)}));
    auto f = DividerDrag::dividerFrame({bar(other, main, 10), bar(me, always, 20), bar(me, main, 30, "Renamed")});
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(f->minX(), 30);
    EXPECT_FALSE(DividerDrag::dividerFrame({bar(999999, main, 40)})); // its process is gone
}

TEST_F(DividerDragTest, TheDividerLandsWithinTheToleranceOfTheTarget) {
    ASSERT_TRUE(makeDivider());
    auto before = DividerDrag::dividerFrame();
    ASSERT_TRUE(before);
    const double target = 1000;
    const double start = platform::Clock::uptime();
    auto o = DividerDrag::place(target);
    EXPECT_TRUE(o.attempted);
    EXPECT_TRUE(o.landed) << o.summary;
    ASSERT_TRUE(o.before && o.after);
    EXPECT_DOUBLE_EQ(*o.before, before->minX());
    EXPECT_LE(std::abs(*o.after - target), DividerDrag::tolerance);
    EXPECT_EQ(o.summary, "The divider moved from x " + std::to_string(int(*o.before)) + " to x " +
                             std::to_string(int(*o.after)) + ".");
    // 120 + 160 + 18 per step + 180 + 400 ms, and two census walks.
    const int steps = DividerDrag::steps(before->midX(), target);
    const double drag = 0.12 + 0.16 + 0.018 * steps + 0.18 + 0.4;
    EXPECT_GE(platform::Clock::uptime() - start, drag);
    EXPECT_LT(platform::Clock::uptime() - start, drag + 0.4);
    // Posted at the HID tap with Command, ending with the release at the target.
    auto log = ev::postLog();
    ASSERT_EQ(log.size(), size_t(1 + 1 + steps + 1 + 1));
    EXPECT_EQ(log.back().route, "hid");
    EXPECT_EQ(log.back().event.type, ev::EventType::LeftMouseUp);
    EXPECT_DOUBLE_EQ(log.back().event.location.x, target);
    EXPECT_EQ(log.back().event.flags, ev::kFlagCommand);
}

TEST_F(DividerDragTest, ADividerThatEndsElsewhereOrStaysIsSaidSo) {
    ASSERT_TRUE(makeDivider());
    // Over the clock: macOS puts it left of the pinned items instead.
    auto elsewhere = DividerDrag::place(1450);
    EXPECT_TRUE(elsewhere.attempted);
    EXPECT_FALSE(elsewhere.landed);
    ASSERT_TRUE(elsewhere.before && elsewhere.after);
    EXPECT_EQ(elsewhere.summary, "The divider moved from x " + std::to_string(int(*elsewhere.before)) + " to x " +
                                     std::to_string(int(*elsewhere.after)) + ", which is not the 1450 that was asked for.");
    // While the screen is locked nothing moves.
    ASSERT_EQ(server().setKnob("screenLocked", "on"), "");
    auto stayed = DividerDrag::place(600);
    EXPECT_TRUE(stayed.attempted);
    EXPECT_FALSE(stayed.landed);
    EXPECT_EQ(stayed.after, stayed.before);
    EXPECT_EQ(stayed.summary, "The divider did not move. It is still at x " + std::to_string(int(*stayed.before)) +
                                  "; macOS did not accept the synthetic drag.");
}

TEST_F(DividerDragTest, NothingIsPostedWithoutGrantDividerOrOnScreenX) {
    revokeAccessibility();
    EXPECT_EQ(DividerDrag::place(900).summary, "Accessibility is not granted, so the drag cannot be posted.");
    platform::privacy::grant(platform::privacy::Service::Accessibility, orvtest::kProductId);
    auto missing = DividerDrag::place(900);
    EXPECT_FALSE(missing.attempted);
    EXPECT_FALSE(missing.before);
    EXPECT_EQ(missing.summary, "Orvelline's divider is not readable in the census right now.");
    // The closed curtain's divider reaches far off the left edge.
    ASSERT_TRUE(makeDivider(10000));
    auto off = DividerDrag::place(900);
    EXPECT_FALSE(off.attempted);
    ASSERT_TRUE(off.before);
    EXPECT_LT(*off.before, 0);
    EXPECT_EQ(off.after, off.before);
    EXPECT_EQ(off.summary, "The divider is off-screen (x " + std::to_string(int(*off.before)) +
                               "), so there is nothing on screen to grab. Free some room in the menu bar first "
                               "(turning off a Orvelline readout is usually enough), then try again.");
    EXPECT_TRUE(ev::postLog().empty());
}

TEST_F(DividerDragTest, NoEventSourceAndThePlannersRefusalPostNothing) {
    ASSERT_TRUE(makeDivider());
    ASSERT_EQ(server().setKnob("eventSourceFails", "on"), "");
    auto noSource = DividerDrag::place(900);
    EXPECT_FALSE(noSource.attempted);
    EXPECT_EQ(noSource.summary, "Could not create an event source.");
    ASSERT_EQ(server().setKnob("eventSourceFails", "off"), "");
    auto refused = DividerDrag::placeWhereThePlanWantsIt();
    EXPECT_FALSE(refused.attempted);
    EXPECT_FALSE(refused.landed);
    EXPECT_EQ(refused.summary, "No arrangement imported yet, so there is nothing to aim for.");
    ASSERT_TRUE(refused.before);
    EXPECT_EQ(refused.after, refused.before);
    EXPECT_TRUE(ev::postLog().empty());
}

// A command-line run names a damaged plan and leaves the live file where it is.
TEST_F(DividerDragTest, ADamagedPlanIsNamedAndLeftInPlace) {
    ASSERT_TRUE(makeDivider());
    const std::string damaged = "{\"show\": [1, 2";
    ASSERT_TRUE(platform::fs::writeAtomic(IconPlan::path(), damaged));
    auto refused = DividerDrag::placeWhereThePlanWantsIt();
    EXPECT_FALSE(refused.attempted);
    EXPECT_EQ(refused.summary, DividerPlanner::damagedPlanRefusal);
    EXPECT_EQ(platform::fs::readFile(IconPlan::path()), damaged);
    for (const auto& name : platform::fs::listNames(platform::fs::dirName(IconPlan::path())))
        EXPECT_EQ(name.find(".damaged-"), std::string::npos) << name;
    EXPECT_TRUE(ev::postLog().empty());
}

} // namespace

// A target off the divider's display can never land; dragging toward it
// would hold Command down for nothing, so nothing is posted.
TEST_F(DividerDragTest, ATargetOffTheDisplayIsRefusedWithoutADrag) {
    ASSERT_TRUE(makeDivider());
    for (double target : {1e9, -50.0, 1512.0, std::nan(""), HUGE_VAL}) {
        auto o = DividerDrag::place(target);
        EXPECT_FALSE(o.attempted) << target;
        EXPECT_FALSE(o.landed) << target;
        EXPECT_EQ(o.after, o.before) << target;
        EXPECT_NE(o.summary.find("is off the display the divider is on (x 0 to 1512), so the divider was not dragged."),
                  std::string::npos)
            << o.summary;
    }
    EXPECT_EQ(DividerDrag::place(1e9).summary,
              "x 1000000000 is off the display the divider is on (x 0 to 1512), so the divider was not dragged.");
    EXPECT_TRUE(ev::postLog().empty());
    // The last point of the display is still a target.
    EXPECT_TRUE(DividerDrag::place(1511).attempted);
}
