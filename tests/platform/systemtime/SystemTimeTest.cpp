// Wall-clock timers, the simulated Mac's time zone, the local-midnight
// notice and the system events every process hears.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/intl/Calendar.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/priority/Priority.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/systemtime/SystemTime.hpp"
#include "tests/support/TestEnv.hpp"
#include "tests/support/TimeFixtures.hpp"

using namespace platform;

namespace {

// Turns the live loop until `done` holds; false when it never did.
template <class Done>
bool turnUntil(Done done) {
    const double end = Clock::uptime() + 60; // only ends a wait that would never end
    while (!done() && Clock::uptime() < end) MainLoop::runOnce(Clock::uptime() + 0.1);
    return done();
}

struct Recorder {
    std::vector<std::string> heard;
    std::vector<std::pair<NotificationCenter*, ObserverToken>> tokens;
    void listen(NotificationCenter& c, const char* name) {
        tokens.emplace_back(&c, c.addObserver(name, Delivery::MainQueue,
                                              [this](const Notification& n) { heard.push_back(n.name); }));
    }
    ~Recorder() {
        for (auto& [c, t] : tokens) c->removeObserver(t);
    }
};

struct SystemTimeTest : ::testing::Test {
    timetest::PinnedDefaults pinned{"America/New_York", "en_US"};
    void TearDown() override {
        systemtime::stopListeningForTests();
        MainLoop::resetForTests();
    }
};

} // namespace

TEST(WallTimers, AClockJumpFiresPassedDeadlinesInDueOrderAndAJumpBackDelaysThem) {
    orvtest::VirtualTime vt;
    const double w = Clock::wall();
    std::vector<std::string> order;
    MainLoop::scheduleAtWall(w + 30, 0.05, [&] { order.push_back("wall+30"); });
    MainLoop::scheduleAtWall(w + 10, 0.05, [&] { order.push_back("wall+10"); });
    MainLoop::scheduleAtWall(w + 20, 0.05, [&] { order.push_back("wall+20"); });
    MainLoop::schedule(25, false, [&] { order.push_back("uptime+25"); });
    EXPECT_EQ(MainLoop::pendingWallCount(), 3u);
    Clock::jumpWall(25);
    Clock::advance(0);
    EXPECT_EQ(order, (std::vector<std::string>{"wall+10", "wall+20"}));
    Clock::jumpWall(-100); // wall+30 is now 105 s away
    Clock::advance(30);
    EXPECT_EQ(order, (std::vector<std::string>{"wall+10", "wall+20", "uptime+25"}));
    Clock::sleepMachine(80); // a sleep moves the wall clock, not uptime
    Clock::advance(0);
    EXPECT_EQ(order, (std::vector<std::string>{"wall+10", "wall+20", "uptime+25", "wall+30"}));
    EXPECT_EQ(MainLoop::pendingWallCount(), 0u);
}

TEST(WallTimers, LiveATimerNeverFiresBeforeItsWallDeadline) {
    const double deadline = Clock::wall() + 0.2;
    std::optional<double> firedAt;
    const TimerId id = MainLoop::scheduleAtWall(deadline, 0.05, [&] { firedAt = Clock::wall(); });
    EXPECT_TRUE(MainLoop::isWallTimer(id));
    ASSERT_TRUE(turnUntil([&] { return firedAt.has_value(); }));
    EXPECT_GE(*firedAt, deadline);
}

TEST_F(SystemTimeTest, TheMachineZoneTakesKnownZonesOnlyAndEveryListeningProcessFollows) {
    systemtime::startListening();
    Recorder r;
    r.listen(NotificationCenter::defaultCenter(), notices::systemTimeZoneDidChange);
    std::string why;
    ASSERT_TRUE(systemtime::setMachineTimeZone("Asia/Tokyo", &why)) << why;
    EXPECT_EQ(systemtime::machineTimeZone(), "Asia/Tokyo");
    ASSERT_TRUE(turnUntil([&] { return !r.heard.empty(); }));
    EXPECT_EQ(intl::defaultTimeZone(), "Asia/Tokyo");
    EXPECT_EQ(intl::Calendar::current().timeZone(), "Asia/Tokyo");

    EXPECT_FALSE(systemtime::setMachineTimeZone("Mars/Olympus", &why));
    EXPECT_NE(why.find("Mars/Olympus"), std::string::npos) << why;
    EXPECT_EQ(systemtime::machineTimeZone(), "Asia/Tokyo") << "a refused zone changes nothing";

    ASSERT_TRUE(systemtime::setMachineTimeZone("local", &why)) << why;
    EXPECT_EQ(systemtime::machineTimeZone(), "");
    ASSERT_TRUE(turnUntil([&] { return r.heard.size() == 2; }));
    EXPECT_EQ(intl::defaultTimeZone(), "America/New_York") << "back to the machine's own zone";
}

TEST_F(SystemTimeTest, AnnouncedEventsReachTheListeningProcessOnItsCentres) {
    systemtime::startListening();
    Recorder r;
    r.listen(NotificationCenter::workspace(), notices::didWake);
    r.listen(NotificationCenter::workspace(), notices::screensDidWake);
    r.listen(NotificationCenter::workspace(), notices::sessionDidBecomeActive);
    r.listen(NotificationCenter::defaultCenter(), notices::systemClockDidChange);
    ASSERT_TRUE(systemtime::announce(systemtime::SystemEvent::wake));
    ASSERT_TRUE(turnUntil([&] { return r.heard.size() == 2; }));
    ASSERT_TRUE(systemtime::announce(systemtime::SystemEvent::sessionActive));
    ASSERT_TRUE(turnUntil([&] { return r.heard.size() == 3; }));
    ASSERT_TRUE(systemtime::announce(systemtime::SystemEvent::clockChanged));
    ASSERT_TRUE(turnUntil([&] { return r.heard.size() == 4; }));
    EXPECT_EQ(r.heard, (std::vector<std::string>{notices::didWake, notices::screensDidWake,
                                                 notices::sessionDidBecomeActive, notices::systemClockDidChange}));
}

TEST_F(SystemTimeTest, CalendarDayChangedFiresAtEachLocalMidnight) {
    orvtest::VirtualTime vt;
    Clock::useVirtual(timetest::at(timetest::newYork(), 2026, 7, 26, 23, 59, 0));
    systemtime::startListening();
    Recorder r;
    r.listen(NotificationCenter::defaultCenter(), notices::calendarDayChanged);
    Clock::advance(59.9);
    EXPECT_TRUE(r.heard.empty());
    Clock::advance(0.2);
    EXPECT_EQ(r.heard.size(), 1u);
    Clock::advance(86'400 - 0.2);
    EXPECT_EQ(r.heard.size(), 1u);
    Clock::advance(0.4);
    EXPECT_EQ(r.heard.size(), 2u);
}

TEST(ProcessPriority, TheOutsideDemotionIsHiddenFromTheOwnFlagAndEndedProcessesLeaveTheTable) {
    const int self = int(::getpid());
    ASSERT_TRUE(priority::setOutsideDemotion(self, true));
    EXPECT_EQ(priority::getpriority(priority::darwinProcessSelector, 0), 0);
    EXPECT_EQ(priority::threadBasePriority(), priority::bandPriority);
    ASSERT_EQ(priority::setpriority(priority::darwinProcessSelector, 0, priority::darwinBackground), 0);
    EXPECT_EQ(priority::getpriority(priority::darwinProcessSelector, 0), priority::darwinBackground);
    EXPECT_EQ(priority::setpriority(priority::darwinProcessSelector, 0, 7), -1) << "only 0 and the background value";
    EXPECT_EQ(priority::getpriority(1, 0), -1) << "only the Darwin selector";
    ASSERT_EQ(priority::setpriority(priority::darwinProcessSelector, 0, 0), 0);
    ASSERT_TRUE(priority::setOutsideDemotion(self, false));
    EXPECT_EQ(priority::threadBasePriority(), priority::normalPriority);

    SpawnOptions o;
    o.executable = "/bin/sleep";
    o.arguments = {"30"};
    int childPid;
    {
        ChildProcess child(o);
        ASSERT_TRUE(child.started());
        childPid = child.pid();
        ASSERT_TRUE(priority::setOutsideDemotion(childPid, true));
        EXPECT_EQ(priority::basePriorityOf(childPid), priority::bandPriority);
    } // killed and reaped
    EXPECT_FALSE(priority::flagsOf(childPid));
    EXPECT_EQ(priority::basePriorityOf(childPid), -1);
    EXPECT_FALSE(priority::setOutsideDemotion(childPid, false));
}
