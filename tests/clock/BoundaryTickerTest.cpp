// The boundary ticker on virtual time: where it aims, how late it fired,
// what it logs, and that every clock, zone, day and wake event redraws and
// re-arms it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Orvelline/clock/BoundaryTicker.hpp"
#include "Orvelline/clock/LaunchPriority.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "tests/support/SupportDir.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
using platform::Clock;
using platform::MainLoop;
using platform::NotificationCenter;

namespace {

constexpr double kMinute = 1'779'999'960.0; // a whole minute since 1970 (13:06:00 UTC)

std::string tickerEvents() {
    EventLog::q().sync([] {});
    return EventLog::dump();
}

// A ticker on virtual time that starts `offset` seconds after kMinute and
// counts its fires.
struct TickerTest : ::testing::Test {
    orvtest::VirtualTime vt;
    int fires = 0;
    double unit = 60;
    std::shared_ptr<BoundaryTicker> ticker;

    void SetUp() override { orvtest::useScratchSupportDir(); }
    void startAt(double offset, bool observe = true) {
        Clock::useVirtual(kMinute + offset);
        ticker = BoundaryTicker::make("clock", [this] { return unit; }, [this] { ++fires; });
        observe ? ticker->start() : ticker->arm();
    }
    void TearDown() override {
        if (ticker) ticker->stop();
        LaunchPriority::resetForTests();
    }
};

} // namespace

TEST(BoundaryTickerAim, NextBoundaryIsFiftyMillisecondsPastTheNextBoundary) {
    struct Case {
        double after, unit, aim;
    } cases[] = {
        {kMinute + 13.2, 60, kMinute + 60.05},          // 13:06:13.2 aims at 13:07:00.05
        {kMinute + 60.06, 60, kMinute + 120.05},        // a fire handled at 13:07:00.06 arms 13:08:00.05
        {kMinute + 60, 60, kMinute + 120.05},           // exactly on a boundary: the following one
        {kMinute + 0.5, 1, kMinute + 1.05},             // seconds
        {kMinute + 59.999, 1, kMinute + 60.05},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(BoundaryTicker::nextBoundary(c.after, c.unit), c.aim, 1e-6) << c.after - kMinute << " unit " << c.unit;
}

TEST_F(TickerTest, FiresFiftyMillisecondsPastEachBoundaryAndArmsTheNext) {
    startAt(13.2);
    ASSERT_TRUE(ticker->source());
    EXPECT_TRUE(MainLoop::isWallTimer(*ticker->source()));
    EXPECT_NEAR(*ticker->due(), kMinute + 60.05, 1e-6);
    Clock::advance(60.05 - 13.2 - 0.001);
    EXPECT_EQ(fires, 0);
    Clock::advance(0.001);
    EXPECT_EQ(fires, 1);
    EXPECT_NEAR(*ticker->due(), kMinute + 120.05, 1e-6);
    unit = 1; // the owner's unit is asked afresh at every arm
    Clock::advance(60);
    EXPECT_EQ(fires, 2);
    EXPECT_NEAR(*ticker->due(), kMinute + 121.05, 1e-6);
    Clock::advance(3);
    EXPECT_EQ(fires, 5);
    for (double l : ticker->recentLateness()) EXPECT_NEAR(l, 0, 1e-6);
    EXPECT_EQ(MainLoop::pendingWallCount(), 1u) << "one one-shot timer, never a second";
}

// A modal dialog or an open menu holds default-mode timers; the bar's clock
// keeps ticking under them.
TEST_F(TickerTest, KeepsFiringWhileTheLoopTracksAModalSession) {
    startAt(13.2);
    MainLoop::enterTracking();
    Clock::advance(60.05 - 13.2 + 60);
    MainLoop::leaveTracking();
    EXPECT_EQ(fires, 2);
    EXPECT_NEAR(*ticker->due(), kMinute + 180.05, 1e-6);
}

TEST_F(TickerTest, ALateFireIsMeasuredAndLoggedAboveFiveSeconds) {
    struct Case {
        double late;
        const char* logged; // nullptr: nothing
    } cases[] = {
        {4.9, nullptr},
        {7.4, "clock.late  clock tick fired 7s after its boundary"},
        {7.5, "clock.late  clock tick fired 8s after its boundary"},
    };
    startAt(13.2, false); // no observers: the clock moves without a redraw
    for (const auto& c : cases) {
        const double due = *ticker->due();
        const int before = fires;
        Clock::jumpWall(due - Clock::wall() + c.late); // the main thread was held this long
        Clock::advance(0);
        ASSERT_EQ(fires, before + 1);
        EXPECT_NEAR(ticker->recentLateness().back(), c.late, 1e-5);
        const std::string log = tickerEvents();
        if (c.logged) EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        else EXPECT_EQ(log.find("clock.late"), std::string::npos) << log;
        // The next boundary is armed from the time of the late fire.
        EXPECT_NEAR(*ticker->due(), BoundaryTicker::nextBoundary(Clock::wall(), 60), 1e-6);
    }
}

TEST_F(TickerTest, KeepsTheLastThirtyLatenessesInOrder) {
    unit = 1;
    startAt(0.5, false);
    std::vector<double> lates;
    for (int i = 0; i < 31; ++i) {
        const double late = 0.001 * i;
        Clock::jumpWall(*ticker->due() - Clock::wall() + late);
        Clock::advance(0);
        lates.push_back(late);
    }
    ASSERT_EQ(fires, 31);
    ASSERT_EQ(ticker->recentLateness().size(), 30u);
    for (size_t i = 0; i < 30; ++i) EXPECT_NEAR(ticker->recentLateness()[i], lates[i + 1], 1e-5) << i;
}

TEST_F(TickerTest, SettingTheClockRedrawsAtOnceAndArmsTheBoundaryAfterTheNewTime) {
    startAt(13.2);
    Clock::jumpWall(3600);
    EXPECT_EQ(fires, 1) << "the owner redraws at once";
    EXPECT_NEAR(*ticker->due(), kMinute + 3660.05, 1e-6);
    Clock::advance(0);
    EXPECT_EQ(fires, 1) << "the old deadline, passed by the jump, was replaced, not fired";
    Clock::jumpWall(-7200); // back: the boundary after the new, earlier time
    EXPECT_EQ(fires, 2);
    EXPECT_NEAR(*ticker->due(), kMinute - 3600 + 60.05, 1e-6);
    Clock::advance(*ticker->due() - Clock::wall() + 0.001);
    EXPECT_EQ(fires, 3);
    EXPECT_EQ(MainLoop::pendingWallCount(), 1u);
}

TEST_F(TickerTest, EachOfTheSixEventsFiresThenArms) {
    namespace n = platform::notices;
    const std::pair<NotificationCenter*, const char*> events[] = {
        {&NotificationCenter::defaultCenter(), n::systemClockDidChange},
        {&NotificationCenter::defaultCenter(), n::systemTimeZoneDidChange},
        {&NotificationCenter::defaultCenter(), n::calendarDayChanged},
        {&NotificationCenter::workspace(), n::didWake},
        {&NotificationCenter::workspace(), n::screensDidWake},
        {&NotificationCenter::workspace(), n::sessionDidBecomeActive},
    };
    startAt(13.2);
    std::vector<bool> armedWhenFired;
    std::optional<platform::TimerId> before;
    ticker = BoundaryTicker::make("clock", [] { return 60.0; }, [&] {
        ++fires;
        armedWhenFired.push_back(ticker->source() == before); // fire comes before the re-arm
    });
    ticker->start();
    for (auto& [center, name] : events) {
        before = ticker->source();
        const int was = fires;
        center->post(name);
        EXPECT_EQ(fires, was + 1) << name;
        EXPECT_NE(ticker->source(), before) << name << ": armed again";
        EXPECT_TRUE(ticker->source() && MainLoop::isPending(*ticker->source())) << name;
    }
    EXPECT_EQ(armedWhenFired, std::vector<bool>(6, true));
}

TEST_F(TickerTest, StopThenStartLeavesExactlySixObservers) {
    const size_t base = NotificationCenter::defaultCenter().observerCount() + NotificationCenter::workspace().observerCount();
    auto installed = [&] {
        return NotificationCenter::defaultCenter().observerCount() + NotificationCenter::workspace().observerCount() - base;
    };
    startAt(13.2);
    EXPECT_EQ(installed(), 6u);
    ticker->start(); // a second start does not observe twice
    EXPECT_EQ(installed(), 6u);
    ticker->stop();
    EXPECT_EQ(installed(), 0u);
    EXPECT_FALSE(ticker->due());
    EXPECT_EQ(MainLoop::pendingWallCount(), 0u);
    ticker->start();
    EXPECT_EQ(installed(), 6u);
    EXPECT_EQ(ticker->observerCount(), 6u);
}

TEST_F(TickerTest, ATickerThatIsGoneDoesNothingWhenItsTimerOrAnObserverFires) {
    startAt(13.2);
    std::weak_ptr<BoundaryTicker> weak = ticker;
    // An owner that dropped its ticker without stopping it.
    ticker.reset();
    EXPECT_TRUE(weak.expired());
    NotificationCenter::workspace().post(platform::notices::didWake);
    Clock::advance(120);
    EXPECT_EQ(fires, 0);
    EXPECT_EQ(MainLoop::pendingWallCount(), 0u);
}

TEST(ClockLag, FrozenOnlyBeyondNinetySeconds) {
    struct Case {
        double behind;
        bool frozen;
    } cases[] = {{0, false}, {89.9, false}, {90, false}, {90.5, true}, {91.5, true}};
    for (const auto& c : cases) EXPECT_EQ(ClockLag::isFrozen(kMinute, kMinute + c.behind), c.frozen) << c.behind;
    EXPECT_DOUBLE_EQ(ClockLag::seconds(kMinute, kMinute + 12.5), 12.5);
}
