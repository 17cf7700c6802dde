// The knob landingRoutes: which synthetic posts act on the window server.
#include "platform/events/Events.hpp"
#include "tests/platform/windowserver/SimMac.hpp"

using namespace platform;
using namespace simtest;
using events::EventType;

namespace {

class LandingRoutes : public SimMacTest {
protected:
    static events::Event mouse(EventType type, Point at, uint32_t window = 0) {
        auto e = events::Event::mouse(nullptr, type, at);
        e.flags = events::kFlagCommand;
        e.windowUnderPointer = window;
        return e;
    }
};

TEST_F(LandingRoutes, PostsToAPidActWhenTheKnobNamesPid) {
    auto varnick = item("com.zentrova.varnick");
    const Point from{varnick->axFrame.midX(), 18};
    ASSERT_EQ(server().setKnob("landingRoutes", "pid"), "");
    events::postToPid(varnick->pid, mouse(EventType::LeftMouseDown, from));
    EXPECT_TRUE(events::postLog().back().lifted);
    events::postToPid(varnick->pid, mouse(EventType::LeftMouseUp, {300, 18}));
    EXPECT_TRUE(events::postLog().back().moved);
    EXPECT_NE(item("com.zentrova.varnick")->carried, 1170);
    // Not a press at the HID level: the counters stay.
    EXPECT_EQ(server().pressCounter(1), 1848u);
    // The taps themselves no longer act.
    auto tarrowin = item("com.zentrova.tarrowindrive");
    events::post(events::TapLocation::Session, mouse(EventType::LeftMouseDown, {tarrowin->axFrame.midX(), 18}));
    EXPECT_FALSE(events::postLog().back().reached);
}

TEST_F(LandingRoutes, APressThatHitsNothingTakesItsWindowFieldOnlyUnderWindow) {
    auto varnick = item("com.zentrova.varnick");
    const Point far{20000, 20000};
    events::post(events::TapLocation::Session, mouse(EventType::LeftMouseDown, far, varnick->windowId));
    EXPECT_FALSE(events::postLog().back().lifted);
    events::post(events::TapLocation::Session, mouse(EventType::LeftMouseUp, {300, 18}));

    ASSERT_EQ(server().setKnob("landingRoutes", "session,window"), "");
    events::post(events::TapLocation::Session, mouse(EventType::LeftMouseDown, far, varnick->windowId));
    EXPECT_TRUE(events::postLog().back().lifted);
    events::post(events::TapLocation::Session, mouse(EventType::LeftMouseUp, {300, 18}));
    EXPECT_TRUE(events::postLog().back().moved);
    // A window that is not a status item's on the bar lifts nothing.
    events::post(events::TapLocation::Session, mouse(EventType::LeftMouseDown, far, 1));
    EXPECT_FALSE(events::postLog().back().lifted);
}

TEST_F(LandingRoutes, NoneActsAndUnknownRoutesAreRefused) {
    ASSERT_EQ(server().setKnob("landingRoutes", "none"), "");
    auto varnick = item("com.zentrova.varnick");
    events::post(events::TapLocation::HID, mouse(EventType::LeftMouseDown, {varnick->axFrame.midX(), 18}));
    EXPECT_FALSE(events::postLog().back().reached);
    EXPECT_NE(server().setKnob("landingRoutes", "session,tap"), "");
}

} // namespace
