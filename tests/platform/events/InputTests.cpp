// Posting, counters, idle time per type, modifier state, grants, and taps.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/events/Events.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "tests/platform/windowserver/SimMac.hpp"

using namespace platform;
using namespace simtest;
using events::EventType;
using events::SourceState;

namespace {

class Input : public SimMacTest {
protected:
    void click(Point at, events::TapLocation tap = events::TapLocation::HID) {
        events::post(tap, events::Event::mouse(nullptr, EventType::LeftMouseDown, at));
        events::post(tap, events::Event::mouse(nullptr, EventType::LeftMouseUp, at));
    }
    uint32_t left() { return events::EventSource::counterForEventType(SourceState::HIDSystem, EventType::LeftMouseDown); }
};

TEST_F(Input, IdleTimeIsKeptPerTypeAndOurOwnEventsCount) {
    // Nothing since boot: 3660 s of idle for every type.
    EXPECT_NEAR(events::EventSource::secondsSinceLastEventType(SourceState::CombinedSession, events::kAnyInputEventType),
                3660, 0.01);
    click({300, 500});
    Clock::advance(10);
    events::post(events::TapLocation::Session, events::Event::mouse(nullptr, EventType::MouseMoved, {310, 500}));
    Clock::advance(5);
    EXPECT_NEAR(events::EventSource::secondsSinceLastEventType(SourceState::HIDSystem, 1), 15, 1e-6);
    EXPECT_NEAR(events::EventSource::secondsSinceLastEventType(SourceState::HIDSystem, 5), 5, 1e-6);
    EXPECT_NEAR(events::EventSource::secondsSinceLastEventType(SourceState::HIDSystem, events::kAnyInputEventType), 5,
                1e-6);
    EXPECT_NEAR(events::EventSource::secondsSinceLastEventType(SourceState::HIDSystem, 10), 3675, 1e-6);
    EXPECT_EQ(server().pointer(), (Point{310, 500}));
}

TEST_F(Input, PressCountersCountHidPressesOnly) {
    EXPECT_EQ(left(), 1848u);
    click({300, 500});
    EXPECT_EQ(left(), 1849u);
    click({300, 500}, events::TapLocation::Session);
    EXPECT_EQ(left(), 1849u);
    events::postToPid(pidOf("com.apple.finder"), events::Event::mouse(nullptr, EventType::LeftMouseDown, {1, 1}));
    EXPECT_EQ(left(), 1849u);
    ASSERT_EQ(server().setKnob("pressCountersUnreadable", "on"), "");
    EXPECT_EQ(left(), 0u);
}

TEST_F(Input, PressesAreDroppedWhileTheDisplaysSleepOrUnderTheKnob) {
    for (const char* knob : {"displaysAsleep", "clicksDropped"}) {
        ASSERT_EQ(server().setKnob(knob, "on"), "");
        double idle = events::EventSource::secondsSinceLastEventType(SourceState::HIDSystem, 1);
        click({300, 500});
        EXPECT_EQ(left(), 1848u) << knob;
        EXPECT_DOUBLE_EQ(events::EventSource::secondsSinceLastEventType(SourceState::HIDSystem, 1), idle) << knob;
        ASSERT_EQ(server().setKnob(knob, "off"), "");
    }
    // A closed lid without an external display sleeps too.
    ASSERT_EQ(server().setKnob("lidClosed", "on"), "");
    click({300, 500});
    EXPECT_EQ(left(), 1848u);
}

TEST_F(Input, WithoutTheGrantPostsAreDroppedSilently) {
    privacy::setIdentityForTests("com.example.nogrant");
    EXPECT_FALSE(events::postEventPreflight());
    click({300, 500});
    EXPECT_EQ(left(), 1848u);
    EXPECT_FALSE(events::postLog().back().permitted);
    // PostEvent alone suffices.
    privacy::grant(privacy::Service::PostEvent, "com.example.nogrant");
    click({300, 500});
    EXPECT_EQ(left(), 1849u);
}

TEST_F(Input, WhileLockedEventsReachNoItemButStillCount) {
    EXPECT_FALSE(server().sessionDictionary().find("CGSSessionScreenIsLocked"));
    ASSERT_EQ(server().setKnob("screenLocked", "on"), "");
    EXPECT_EQ(server().sessionDictionary().find("CGSSessionScreenIsLocked")->asBool(), true);
    EXPECT_EQ(server().sessionDictionary().find("kCGSSessionOnConsoleKey")->asBool(), true);
    auto varnick = item("com.zentrova.varnick");
    click({varnick->axFrame.midX(), 18});
    EXPECT_TRUE(server().pressLog().empty());
    EXPECT_EQ(left(), 1849u);
}

TEST_F(Input, ACommandFlagsChangedAtTheHidTapSetsTheModifierState) {
    auto down = events::Event::keyboard(nullptr, events::kKeyCodeCommand, true);
    down.type = EventType::FlagsChanged;
    down.flags = events::kFlagCommand;
    events::post(events::TapLocation::HID, down);
    EXPECT_EQ(events::EventSource::flagsState(SourceState::CombinedSession) & events::kFlagCommand, events::kFlagCommand);
    auto up = events::Event::keyboard(nullptr, events::kKeyCodeCommand, false);
    up.type = EventType::FlagsChanged;
    up.flags = 0;
    events::post(events::TapLocation::HID, up);
    EXPECT_EQ(events::EventSource::flagsState(SourceState::CombinedSession), 0u);
}

TEST_F(Input, EventFieldsReadBack) {
    auto e = events::Event::mouse(nullptr, EventType::LeftMouseDown, {0, 0});
    e.setIntegerField(events::Field::MouseEventNumber, 42);
    e.setIntegerField(events::Field::Raw51, 7);
    EXPECT_EQ(e.integerField(events::Field::MouseEventNumber), 42);
    EXPECT_EQ(e.integerField(events::Field::Raw51), 7);
    EXPECT_EQ(events::Event::null().location, server().pointer());
    ASSERT_EQ(server().setKnob("eventSourceFails", "on"), "");
    EXPECT_FALSE(events::EventSource::create(SourceState::HIDSystem));
}

TEST_F(Input, AListenOnlyMouseTapSeesPostedEventsInOrderOnItsThread) {
    std::vector<std::pair<EventType, Point>> seen;
    std::mutex m;
    std::condition_variable cv;
    auto tap = events::EventTap::create(events::TapLocation::HID, events::TapPlacement::Head,
                                        events::TapOptions::ListenOnly,
                                        events::maskBit(EventType::LeftMouseDown) | events::maskBit(EventType::LeftMouseUp),
                                        [&](EventType t, const events::Event& e) {
                                            std::lock_guard lk(m);
                                            seen.push_back({t, e.location});
                                            cv.notify_all();
                                            return std::optional<events::Event>();
                                        });
    ASSERT_TRUE(tap);
    std::thread t([&] { tap->run(); });
    click({300, 500});
    events::post(events::TapLocation::HID, events::Event::mouse(nullptr, EventType::MouseMoved, {1, 1}));
    events::postToPid(123, events::Event::mouse(nullptr, EventType::LeftMouseDown, {2, 2}));
    click({301, 501}, events::TapLocation::Session);
    {
        // The tap's thread delivers on its own time; wait for it.
        std::unique_lock lk(m);
        cv.wait_for(lk, std::chrono::seconds(30), [&] { return seen.size() >= 4; });
    }
    tap->stop();
    t.join();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].first, EventType::LeftMouseDown);
    EXPECT_EQ(seen[1].first, EventType::LeftMouseUp);
    EXPECT_EQ(seen[2].second, (Point{301, 501}));
}

TEST_F(Input, TapCreationFollowsTheGrants) {
    auto cb = [](EventType, const events::Event&) { return std::optional<events::Event>(); };
    const uint64_t keys = events::maskBit(EventType::KeyDown);
    // Input Monitoring reads "unknown" by default: no key tap.
    EXPECT_EQ(privacy::access(privacy::Service::ListenEvent), privacy::Access::Unknown);
    EXPECT_FALSE(events::EventTap::create(events::TapLocation::HID, events::TapPlacement::Head,
                                          events::TapOptions::ListenOnly, keys, cb));
    // A fresh Input Monitoring grant is seen only by processes started after it.
    privacy::grant(privacy::Service::ListenEvent, "com.zentrova.orvelline");
    EXPECT_FALSE(events::EventTap::create(events::TapLocation::HID, events::TapPlacement::Head,
                                          events::TapOptions::ListenOnly, keys, cb));
    privacy::setStartTimeForTests(Clock::wall() + 1);
    EXPECT_TRUE(events::EventTap::create(events::TapLocation::HID, events::TapPlacement::Head,
                                         events::TapOptions::ListenOnly, keys, cb));
    privacy::setStartTimeForTests(std::nullopt);
    // Active taps need Accessibility; the knob fails every creation.
    EXPECT_TRUE(events::EventTap::create(events::TapLocation::Session, events::TapPlacement::Head,
                                         events::TapOptions::Default, events::maskBit(EventType::LeftMouseDown), cb));
    ASSERT_EQ(server().setKnob("tapCreateFails", "on"), "");
    EXPECT_FALSE(events::EventTap::create(events::TapLocation::HID, events::TapPlacement::Head,
                                          events::TapOptions::ListenOnly, events::maskBit(EventType::LeftMouseDown), cb));
}

TEST_F(Input, ADisabledTapGetsItsNoticeOnceAndNothingUntilEnabled) {
    std::vector<EventType> seen;
    auto tap = events::EventTap::create(events::TapLocation::HID, events::TapPlacement::Head,
                                        events::TapOptions::ListenOnly, events::maskBit(EventType::LeftMouseDown),
                                        [&](EventType t, const events::Event&) {
                                            seen.push_back(t);
                                            return std::optional<events::Event>();
                                        });
    ASSERT_TRUE(tap);
    tap->attachToMainLoop();
    events::disableTapsOf(getpid(), true);
    events::disableTapsOf(getpid(), true);
    click({300, 500});
    Clock::advance(0.01);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], EventType::TapDisabledByTimeout);
    EXPECT_FALSE(tap->isEnabled());
    tap->enable(true);
    click({300, 500});
    Clock::advance(0.01);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], EventType::LeftMouseDown);
    tap->invalidate();
    EXPECT_FALSE(tap->isValid());
}

TEST_F(Input, AGlobalMonitorSeesOtherAppsEventsOnly) {
    std::vector<Point> seen;
    auto token = events::addGlobalMonitor(events::maskBit(EventType::LeftMouseDown),
                                          [&](const events::Event& e) { seen.push_back(e.location); });
    ASSERT_TRUE(token);
    click({300, 500}); // over Finder's window
    Clock::advance(0.01);
    EXPECT_EQ(seen.size(), 1u);
    // A key monitor needs Accessibility.
    privacy::setIdentityForTests("com.example.nogrant");
    EXPECT_FALSE(events::addGlobalMonitor(events::maskBit(EventType::KeyDown), [](const events::Event&) {}));
    events::removeGlobalMonitor(*token);
}

// A click on the bare desktop is Finder's, as on a Mac: Finder comes forward
// and the front app's monitors hear it (its dropdowns close on it).
TEST_F(Input, AClickOnTheDesktopGoesToFinderEvenWhenThisAppIsFront) {
    ws::WindowServer::ProcessInfo me;
    me.pid = getpid();
    me.bundleId = "com.zentrova.orvelline";
    me.name = "Orvelline";
    me.executablePath = host::executablePath();
    const auto joined = server().registerProcess(me);
    ASSERT_TRUE(joined) << joined.error;
    ASSERT_TRUE(server().activate(getpid()));
    ASSERT_EQ(server().frontmostApp()->pid, getpid());
    std::vector<Point> seen;
    auto token = events::addGlobalMonitor(events::maskBit(EventType::LeftMouseDown),
                                          [&](const events::Event& e) { seen.push_back(e.location); });
    ASSERT_TRUE(token);
    click({60, 850}); // below Finder's window, above the Dock
    Clock::advance(0.01);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(server().frontmostApp()->pid, pidOf("com.apple.finder"));
    // The empty bar and the Dock are not the desktop.
    ASSERT_TRUE(server().activate(getpid()));
    click({20, 10}); // the Apple menu
    Clock::advance(0.01);
    EXPECT_EQ(server().frontmostApp()->pid, getpid());
    EXPECT_EQ(seen.size(), 1u);
    events::removeGlobalMonitor(*token);
}

} // namespace
