// Moves through the simulated Mac: each route landing and failing, the
// three read attempts, the pointer route, refusals, pacing and the landing
// watch on virtual time.
#include <cstdlib>

#include <gtest/gtest.h>

#include "Orvelline/barstate/HandMoves.hpp"
#include "Orvelline/mover/ItemMover.hpp"
#include "Orvelline/mover/ItemMoverInternal.hpp"
#include "Orvelline/barstate/SyntheticMouse.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/events/Events.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/census/BarTestSupport.hpp"

using namespace orv;
using ItemMover::Route;
using ItemMover::Side;
using platform::Clock;
namespace ev = platform::events;

namespace {

class Mover : public orvtest::BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        server().state();
        // Items 6 points apart (the "Tight" rung): the relaunched apps take it up.
        platform::defaults::DomainFile::at(
            platform::defaults::domainPath(platform::defaults::kGlobalDomain, platform::defaults::Host::Current))
            ->write({{"NSStatusItemSpacing", platform::Value(int64_t(6))},
                     {"NSStatusItemSelectionPadding", platform::Value(int64_t(3))}});
        for (const char* app : {"com.getdropbox.dropbox", "com.nordvpn.macos", "com.apple.Spotlight",
                                "com.apple.weather.menu", "com.kelvaroduvrenne.ostrivane.mac",
                                "com.zentrova.tarrowindrive", "com.zentrova.varnick"})
            ASSERT_TRUE(server().relaunch(app)) << app;
        ev::clearPostLog();
    }

    static BarItem item(const std::string& app) {
        auto items = Census::menuBarItems();
        const BarItem* i = orvtest::findItem(items, app);
        EXPECT_TRUE(i) << app;
        return i ? *i : BarItem{};
    }
    static double seat(const std::string& bundle) {
        auto v = platform::defaults::DomainFile::at(platform::defaults::domainPath(bundle))
                     ->value("NSStatusItem Preferred Position Item-0");
        return v ? v->asDouble().value_or(-1) : -1;
    }
    static std::string knob(const std::string& name, const std::string& value) { return server().setKnob(name, value); }
    // What this process posted (a person's input is in the log too).
    static size_t posted() {
        size_t n = 0;
        for (const auto& r : ev::postLog()) n += r.route != "person";
        return n;
    }

    ItemMover::Outcome moveVarnickLeftOfSpotlight(double* elapsed = nullptr) {
        const double start = Clock::uptime();
        auto o = ItemMover::move(item("Varnick"), Side::leftOf, item("Spotlight"));
        if (elapsed) *elapsed = Clock::uptime() - start;
        return o;
    }
};

TEST_F(Mover, TheSessionRouteLandsAfterTheThreeOthersMissAndTheSeatIsStored) {
    const double before = seat("com.zentrova.varnick");
    double elapsed = 0;
    auto o = moveVarnickLeftOfSpotlight(&elapsed);
    EXPECT_TRUE(o.landed);
    EXPECT_EQ(o.route, Route::session);
    EXPECT_EQ(o.summary, "Moved Varnick left of Spotlight.");
    EXPECT_FALSE(o.pressDropped);
    EXPECT_NE(seat("com.zentrova.varnick"), before);
    const BarItem v = item("Varnick"), s = item("Spotlight");
    EXPECT_TRUE(ItemMover::landed(v.frame, s.frame, Side::leftOf));
    EXPECT_NE(eventLogText().find("move.landed  Varnick leftOf Spotlight via session"), std::string::npos);
    // Relay, window owner and item app each watched their 0.6 s first.
    EXPECT_GE(elapsed, 1.8);
    EXPECT_LT(elapsed, 3.0);
    // The pointer is back where it was and shown.
    EXPECT_EQ(ev::cursorHideCount(), 0);
    EXPECT_DOUBLE_EQ(server().pointer().x, 756);
    EXPECT_DOUBLE_EQ(server().pointer().y, 491);
    EXPECT_FALSE(ItemMover::foregroundMoveActive);
    EXPECT_GT(HandMoves::lastSyntheticMoveAt, Clock::wall() - 1);
}

TEST_F(Mover, TheLandingRoutesKnobDecidesWhichRouteLands) {
    struct Case {
        const char* routes;
        std::optional<Route> landed;
    } cases[] = {{"session,window", Route::relay}, {"pid", Route::windowOwner}, {"session", Route::session}};
    for (const Case& c : cases) {
        ASSERT_EQ(knob("landingRoutes", c.routes), "");
        HandMoves::lastSyntheticMoveAt = HandMoves::distantPast;
        auto o = moveVarnickLeftOfSpotlight();
        EXPECT_TRUE(o.landed) << c.routes;
        EXPECT_EQ(o.route, c.landed) << c.routes << ": " << o.summary;
        // Put it back for the next case.
        knob("landingRoutes", "session");
        HandMoves::lastSyntheticMoveAt = HandMoves::distantPast;
        ASSERT_TRUE(ItemMover::move(item("Varnick"), Side::leftOf, item("Tarrowin Drive")).landed);
    }
}

// Items keep the spacing they were created with: after the key is tightened
// to Tightest, a move between items still 12 points apart lands, because the
// reach is measured on the bar.
TEST_F(Mover, TheLandingReachIsTheGapOnTheBarNotTheSpacingKey) {
    auto spacing = [](int64_t s, int64_t p) {
        platform::defaults::DomainFile::at(
            platform::defaults::domainPath(platform::defaults::kGlobalDomain, platform::defaults::Host::Current))
            ->write({{"NSStatusItemSpacing", platform::Value(s)}, {"NSStatusItemSelectionPadding", platform::Value(p)}});
    };
    spacing(12, 6);
    for (const char* app : {"com.apple.Spotlight", "com.zentrova.varnick"}) ASSERT_TRUE(server().relaunch(app)) << app;
    spacing(3, 0);
    auto o = moveVarnickLeftOfSpotlight();
    EXPECT_TRUE(o.landed) << o.summary;
    EXPECT_EQ(o.summary, "Moved Varnick left of Spotlight.");
    const BarItem v = item("Varnick"), s = item("Spotlight");
    EXPECT_DOUBLE_EQ(s.frame.minX() - v.frame.maxX(), 12);
    EXPECT_FALSE(ItemMover::landed(v.frame, s.frame, Side::leftOf, 10)) << "the gap is wider than the default reach";
}

// A move macOS took somewhere else did change the bar: the sentence says
// where the item is now instead of "nothing changed".
TEST_F(Mover, AMissThatMovedTheItemSaysWhereTheBarNowShowsIt) {
    const auto items = Census::menuBarItems();
    const BarItem* clock = nullptr;
    for (const auto& i : items)
        if (i.label == "Clock") clock = &i;
    ASSERT_TRUE(clock);
    const BarItem v = item("Varnick");
    auto o = ItemMover::move(v, Side::rightOf, *clock); // the clock is pinned rightmost
    const BarItem after = item("Varnick");
    ASSERT_GT(std::abs(after.x() - v.x()), 1) << "the fixture must move the item: " << o.summary;
    EXPECT_FALSE(o.landed);
    EXPECT_EQ(o.summary, "macOS did not accept the move for Varnick; the bar now shows Varnick at x " +
                             std::to_string(int(after.x())) + ", with Control Center at x " +
                             std::to_string(int(clock->x())) + ".");
}

// An item packed into the notch's dead zone sits beside its neighbour but is
// drawn nowhere: the answer says so.
TEST_F(Mover, ALandingBehindTheNotchIsSaidToBeHidden) {
    const auto gap = OwnItems::notchGap();
    ASSERT_TRUE(gap);
    // The neighbour whose gap leaves room for Claude inside the dead zone.
    const BarItem claude = item("Claude");
    const auto items = Census::menuBarItems();
    std::vector<platform::Rect> frames;
    for (const auto& i : items) frames.push_back(i.frame);
    const BarItem* neighbor = nullptr;
    for (const auto& i : items) {
        const auto g = ItemMover::gapLeftOf(i.frame, frames);
        if (!g || i.el == claude.el) continue;
        const double right = i.x() - *g;
        if (right - claude.frame.width() >= gap->minX && right <= gap->maxX) neighbor = &i;
    }
    ASSERT_TRUE(neighbor);
    auto o = ItemMover::move(claude, Side::leftOf, *neighbor);
    const BarItem k = item("Claude");
    ASSERT_TRUE(OwnItems::inNotch(k.x(), k.frame.width(), k.frame.minY(), *gap)) << k.x() << " " << o.summary;
    EXPECT_TRUE(o.landed);
    EXPECT_EQ(o.summary, "Moved Claude left of " + neighbor->app +
                             ", but it sits behind the notch, where the bar draws nothing.");
    // Moved beside a neighbour on the open bar, the plain sentence.
    HandMoves::lastSyntheticMoveAt = HandMoves::distantPast;
    EXPECT_EQ(moveVarnickLeftOfSpotlight().summary, "Moved Varnick left of Spotlight.");
}

TEST_F(Mover, WhenNoRouteLandsEachWatchesSixTenthsAndNothingChanges) {
    ASSERT_EQ(knob("landingRoutes", "none"), "");
    const double before = seat("com.zentrova.varnick");
    double elapsed = 0;
    auto o = moveVarnickLeftOfSpotlight(&elapsed);
    EXPECT_FALSE(o.landed);
    EXPECT_FALSE(o.route);
    EXPECT_EQ(o.summary, "macOS did not accept the move for Varnick; nothing changed.");
    EXPECT_EQ(seat("com.zentrova.varnick"), before);
    EXPECT_NE(eventLogText().find("move.missed  Varnick leftOf Spotlight: no route landed"), std::string::npos);
    EXPECT_GE(elapsed, 2.4);
    EXPECT_LT(elapsed, 3.4);
    EXPECT_EQ(ev::cursorHideCount(), 0);
}

// Each window route alone: it lands where the knob lets its posts act, and
// misses where the knob lets only the other routes act.
TEST_F(Mover, EveryWindowRouteLandsAndFailsOnItsOwn) {
    struct Case {
        Route route;
        const char* lands;
        const char* misses;
    } cases[] = {{Route::relay, "session,window", "session,pid"},
                 {Route::windowOwner, "pid", "session,window"},
                 {Route::itemApp, "pid", "session,window"},
                 {Route::session, "session", "pid,window,hid"}};
    auto pump = [](double t) { platform::MainLoop::runUntil(Clock::uptime() + t); };
    for (const Case& c : cases) {
        for (bool landing : {false, true}) {
            ASSERT_EQ(knob("landingRoutes", landing ? c.lands : c.misses), "");
            const BarItem v = item("Varnick"), s = item("Spotlight");
            std::vector<platform::Rect> others;
            for (const BarItem& i : Census::menuBarItems())
                if (!(i.el == v.el)) others.push_back(i.frame);
            auto window = ItemMover::window(v.frame, others, ItemMover::liveWindows());
            ASSERT_TRUE(window);
            EXPECT_EQ(window->owner, v.pid);
            auto a = ItemMover::detail::attemptRoute(c.route, v, Side::leftOf, s, *window, pump);
            EXPECT_EQ(a, landing ? ItemMover::detail::Attempt::landed : ItemMover::detail::Attempt::missed)
                << ItemMover::rawValue(c.route) << (landing ? " landing" : " missing");
        }
        knob("landingRoutes", "session");
        ASSERT_TRUE(ItemMover::move(item("Varnick"), Side::leftOf, item("Tarrowin Drive")).landed);
    }
}

TEST_F(Mover, AnItemAlreadyBesideItsNeighbourPostsNothing) {
    auto o = ItemMover::move(item("Varnick"), Side::leftOf, item("Tarrowin Drive"));
    EXPECT_TRUE(o.landed);
    EXPECT_FALSE(o.route);
    EXPECT_EQ(o.summary, "Already in place.");
    EXPECT_EQ(posted(), 0u);
}

TEST_F(Mover, ARightOfMoveGoesLeftOfWhatSitsRightOfTheNeighbour) {
    auto o = ItemMover::move(item("Varnick"), Side::rightOf, item("Ostrivane"));
    EXPECT_TRUE(o.landed) << o.summary;
    EXPECT_EQ(o.summary, "Moved Varnick left of WeatherMenu.");
    EXPECT_TRUE(ItemMover::landed(item("Varnick").frame, item("Ostrivane").frame, Side::rightOf));
}

TEST_F(Mover, AnUnreadableFrameIsUnmatchedAfterThreeAttempts) {
    const BarItem v = item("Varnick"), s = item("Spotlight");
    ASSERT_TRUE(server().setAxFrames("com.zentrova.varnick", "Item-0", {"fail"}));
    const double start = Clock::uptime();
    auto o = ItemMover::move(v, Side::leftOf, s);
    EXPECT_FALSE(o.landed);
    EXPECT_EQ(o.summary, "Could not find Varnick's icon window, so the move was not attempted.");
    EXPECT_NE(eventLogText().find("move.unmatched  Varnick: the icon's own frame could not be read"), std::string::npos);
    EXPECT_EQ(posted(), 0u);
    EXPECT_GE(Clock::uptime() - start, 0.5); // the two pauses between attempts, and the census reads
    EXPECT_LT(Clock::uptime() - start, 1.0);
}

TEST_F(Mover, AFrameMovingBetweenReadsIsNeverMoved) {
    const BarItem v = item("Varnick"), s = item("Spotlight");
    // Each read takes the item's own frame, then the census reads it again.
    std::vector<std::string> script;
    for (int attempt = 0; attempt < 3; ++attempt)
        for (const char* r : {"steady", "steady", "+3", "+3"}) script.push_back(r);
    ASSERT_TRUE(server().setAxFrames("com.zentrova.varnick", "Item-0", script));
    auto o = ItemMover::move(v, Side::leftOf, s);
    EXPECT_EQ(o.summary, "Could not find Varnick's icon window, so the move was not attempted.");
    const std::string log = eventLogText();
    const auto line = log.find("move.unmatched  Varnick: icon x " + ItemMover::detail::whole(v.x()) + " w 30; status windows near it: x ");
    ASSERT_NE(line, std::string::npos) << log;
    EXPECT_NE(log.find(" (moving between reads)", line), std::string::npos);
    EXPECT_EQ(posted(), 0u);
}

TEST_F(Mover, AFailedFirstAttemptIsFollowedByASteadySecondOne) {
    const BarItem v = item("Varnick"), s = item("Spotlight");
    ASSERT_TRUE(server().setAxFrames("com.zentrova.varnick", "Item-0", {"fail", "fail", "steady"}));
    auto o = ItemMover::move(v, Side::leftOf, s);
    EXPECT_TRUE(o.landed) << o.summary;
    EXPECT_EQ(o.route, Route::session);
}

TEST_F(Mover, WithoutAStatusWindowThePointerRouteDragsAndLands) {
    // Every read 5 points right of the icon: no window holds it, the frame is steady.
    ASSERT_TRUE(server().setAxFrames("com.zentrova.varnick", "Item-0", {"+5"}));
    auto o = moveVarnickLeftOfSpotlight();
    EXPECT_TRUE(o.landed) << o.summary;
    EXPECT_EQ(o.route, Route::pointer);
    EXPECT_EQ(o.summary, "Moved Varnick left of Spotlight.");
    EXPECT_NE(eventLogText().find("move.landed  Varnick leftOf Spotlight via pointer"), std::string::npos);
    // A real drag at the HID tap: Command held and let go, the press counted.
    auto log = ev::postLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().event.type, ev::EventType::MouseMoved);
    EXPECT_EQ(server().pressCounter(1), 1849u);
    EXPECT_EQ(server().modifierFlags() & ev::kFlagCommand, 0u);
    EXPECT_EQ(ev::cursorHideCount(), 0);
}

TEST_F(Mover, APressThatNeverRegistersIsReportedAsDropped) {
    ASSERT_TRUE(server().setAxFrames("com.zentrova.varnick", "Item-0", {"+5"}));
    ASSERT_EQ(knob("clicksDropped", "on"), "");
    auto o = moveVarnickLeftOfSpotlight();
    EXPECT_FALSE(o.landed);
    EXPECT_TRUE(o.pressDropped);
    EXPECT_EQ(o.summary, "This Mac's screen is not taking clicks right now (lid closed or display off); nothing changed.");
    EXPECT_NE(eventLogText().find("the press never registered (press count stayed 1848)"), std::string::npos);
}

TEST_F(Mover, ThePointerRouteRefusesANeighbourOffTheBarStrip) {
    const BarItem v = item("Varnick");
    // Finder's window stands for a neighbour read far below the bar.
    platform::ax::Element finder = platform::ax::Element::application(*pidOf("com.apple.finder"));
    platform::ax::AttrValue windows;
    ASSERT_EQ(platform::ax::copyAttributeValue(finder, "AXWindows", windows), platform::ax::Error::Success);
    auto* list = std::get_if<platform::ax::ElementList>(&windows);
    ASSERT_TRUE(list && !list->empty());
    BarItem stray;
    stray.app = "Finder";
    stray.el = list->front();
    auto pump = [](double t) { platform::MainLoop::runUntil(Clock::uptime() + t); };
    auto o = ItemMover::detail::movePointer(v, Side::leftOf, stray, pump);
    EXPECT_FALSE(o.landed);
    EXPECT_EQ(o.summary, "Varnick and Finder are not on the same bar; nothing was moved.");
    EXPECT_NE(eventLogText().find("move.unmatched  Varnick: pointer route refused, Finder is not on the same bar strip"),
              std::string::npos);
    EXPECT_EQ(posted(), 0u);
}

TEST_F(Mover, ABackgroundPointerMoveWaitsWhenThePersonJustUsedTheMac) {
    ASSERT_TRUE(server().setAxFrames("com.zentrova.varnick", "Item-0", {"+5"}));
    ASSERT_TRUE(server().setAxLatency("com.getdropbox.dropbox", {0.0002})); // quick reads: the key stays recent
    ev::personEvent(ev::Event::keyboard(nullptr, 0, true));
    std::optional<ItemMover::Outcome> done;
    ItemMover::moveInBackground(item("Varnick"), Side::leftOf, item("Spotlight"),
                                [&](ItemMover::Outcome o) { done = o; });
    EXPECT_FALSE(done);
    Clock::advance(5);
    ASSERT_TRUE(done);
    EXPECT_FALSE(done->landed);
    EXPECT_EQ(done->summary, "The Mac came into use, so Varnick was left for the next quiet moment.");
    EXPECT_NE(eventLogText().find("move.deferred  Varnick: the Mac came into use before the drag; nothing posted"),
              std::string::npos);
    EXPECT_EQ(posted(), 0u);
    // The same move in the foreground does not wait for a quiet moment.
    ev::personEvent(ev::Event::keyboard(nullptr, 0, true));
    EXPECT_EQ(moveVarnickLeftOfSpotlight().route, Route::pointer);
}

TEST_F(Mover, ABackgroundMoveLandsAndCompletesOnTheMainThread) {
    std::optional<ItemMover::Outcome> done;
    ItemMover::moveInBackground(item("Varnick"), Side::leftOf, item("Spotlight"),
                                [&](ItemMover::Outcome o) {
                                    EXPECT_TRUE(platform::MainLoop::isMainThread());
                                    done = o;
                                });
    // While it is queued or running, a foreground move is refused.
    auto refused = ItemMover::move(item("Varnick"), Side::leftOf, item("WeatherMenu"));
    EXPECT_EQ(refused.summary, "Orvelline is finishing another move; nothing changed. Try again in a moment.");
    Clock::advance(5);
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->landed);
    EXPECT_EQ(done->route, Route::session);
}

TEST_F(Mover, RefusalsChangeNothing) {
    // A background move while a foreground one runs: `done` has run before the call returns.
    ItemMover::foregroundMoveActive = true;
    std::optional<ItemMover::Outcome> done;
    const double last = HandMoves::lastSyntheticMoveAt;
    ItemMover::moveInBackground(item("Varnick"), Side::leftOf, item("Spotlight"), [&](ItemMover::Outcome o) { done = o; });
    ItemMover::foregroundMoveActive = false;
    ASSERT_TRUE(done);
    EXPECT_EQ(done->summary, "Orvelline is finishing another move; nothing changed.");
    EXPECT_EQ(HandMoves::lastSyntheticMoveAt, last);

    const BarItem v = item("Varnick"), s = item("Spotlight");
    revokeAccessibility();
    EXPECT_EQ(ItemMover::move(v, Side::leftOf, s).summary, "Accessibility is not granted, so no icon can be moved.");
    done.reset();
    ItemMover::moveInBackground(v, Side::leftOf, s, [&](ItemMover::Outcome o) { done = o; });
    ASSERT_TRUE(done);
    EXPECT_EQ(done->summary, "Accessibility is not granted, so no icon can be moved.");
    EXPECT_EQ(posted(), 0u);
}

TEST_F(Mover, WhileTheScreenIsLockedAMoveNeverLands) {
    ASSERT_EQ(knob("screenLocked", "on"), "");
    const double before = seat("com.zentrova.varnick");
    auto o = moveVarnickLeftOfSpotlight();
    EXPECT_FALSE(o.landed);
    EXPECT_EQ(o.summary, "macOS did not accept the move for Varnick; nothing changed.");
    EXPECT_EQ(seat("com.zentrova.varnick"), before);
}

TEST_F(Mover, FromMacOS27TheNumberedPressLandsAndAnUnnumberedOneDoesNot) {
    ASSERT_TRUE(server().setOsVersion("27.0"));
    ASSERT_TRUE(SyntheticMouse::number().enabled);
    auto o = ItemMover::move(item("WeatherMenu"), Side::leftOf, item("NordVPN"));
    EXPECT_TRUE(o.landed) << o.summary;
    EXPECT_EQ(o.route, Route::session);
    // The same gesture without numbers is delivered but starts no drag.
    SyntheticMouse::number().enabled = false;
    HandMoves::lastSyntheticMoveAt = HandMoves::distantPast;
    auto unnumbered = ItemMover::move(item("Ostrivane"), Side::leftOf, item("NordVPN"));
    EXPECT_FALSE(unnumbered.landed);
    EXPECT_EQ(unnumbered.summary, "macOS did not accept the move for Ostrivane; nothing changed.");
}

TEST_F(Mover, AMoveSoonAfterTheLastOneWaitsOutTheGap) {
    const BarItem v = item("Varnick"), s = item("Spotlight");
    ASSERT_TRUE(server().setAxFrames("com.zentrova.varnick", "Item-0", {"fail"}));
    auto timed = [&] {
        const double start = Clock::uptime();
        ItemMover::move(v, Side::leftOf, s);
        return Clock::uptime() - start;
    };
    HandMoves::lastSyntheticMoveAt = HandMoves::distantPast;
    const double unpaced = timed();
    // A move that waits reads the bar afresh after the wait, where one that
    // did not takes the census it walked to choose the neighbour.
    const double walkStart = Clock::uptime();
    (void)Census::menuBarItems();
    const double walk = Clock::uptime() - walkStart;
    HandMoves::lastSyntheticMoveAt = Clock::wall() - 0.1;
    EXPECT_NEAR(timed() - unpaced, 0.5 + walk, 0.01);
    // A wall clock set back an hour never holds a move longer than the gap.
    HandMoves::lastSyntheticMoveAt = Clock::wall() + 3600;
    EXPECT_NEAR(timed() - unpaced, 0.6 + walk, 0.01);
}

TEST_F(Mover, WithoutAnEventSourceEachRoutePostsNothingAndWaits) {
    ASSERT_EQ(knob("eventSourceFails", "on"), "");
    double elapsed = 0;
    auto o = moveVarnickLeftOfSpotlight(&elapsed);
    EXPECT_FALSE(o.landed);
    EXPECT_EQ(posted(), 0u);
    EXPECT_GE(elapsed, 2.4);
}

TEST_F(Mover, FastDragFindsTheItemByItsFrameOrPostsNothing) {
    const BarItem v = item("Varnick");
    EXPECT_FALSE(ItemMover::fastDrag(v.frame.offsetBy(2, 0), 1000));
    EXPECT_FALSE(ItemMover::fastDrag({v.x(), v.frame.minY(), v.frame.width() + 3, 24}, 1000));
    EXPECT_EQ(posted(), 0u);
    const BarItem s = item("Spotlight");
    EXPECT_TRUE(ItemMover::fastDrag(v.frame.offsetBy(1, 0), s.x() + 1));
    EXPECT_TRUE(ItemMover::landed(item("Varnick").frame, item("Spotlight").frame, Side::leftOf));
}

} // namespace
