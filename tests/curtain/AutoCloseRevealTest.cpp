// The curtain's auto close (pure decisions, then the tick over the
// simulated Mac on the virtual clock) and the reveal gestures (pure tests,
// then a person's clicks and scrolls on the bar reaching the watcher).
#include "Orvelline/barstate/RowPanelHooks.hpp"
#include "Orvelline/curtain/Reveal.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/curtain/CurtainTestSupport.hpp"

using namespace orv;
using orvtest::CurtainTest;
using platform::Rect;
using W = CurtainAutoClose::Window;

namespace {

class AutoClose : public CurtainTest {};
// A person's gestures over the shared bar, each let run to its end.
class Reveal : public CurtainTest {
protected:
    // The panel hooks as the test main wired them, put back after each test.
    decltype(RowPanelHooks::toggle) wiredToggle = RowPanelHooks::toggle;
    decltype(RowPanelHooks::show) wiredShow = RowPanelHooks::show;
    decltype(RowPanelHooks::hide) wiredHide = RowPanelHooks::hide;
    void TearDown() override {
        RowPanelHooks::toggle = wiredToggle;
        RowPanelHooks::show = wiredShow;
        RowPanelHooks::hide = wiredHide;
        platform::ui::Screen::resetProvider();
        CurtainTest::TearDown();
    }
    double barMidY() {
        auto bar = server().bar();
        return bar.top + bar.height / 2;
    }
    void scroll(double dy, double dx) {
        const double y = barMidY();
        platform::events::personEvent(
            platform::events::Event::mouse(nullptr, platform::events::EventType::MouseMoved, {400, y}));
        auto e = platform::events::Event::scroll(nullptr, int32_t(dy), int32_t(dx));
        e.location = {400, y};
        e.scrollPointDeltaY = dy;
        e.scrollPointDeltaX = dx;
        platform::events::personEvent(e);
        platform::MainLoop::runFor(0.01);
    }
    void click(double x, double y) {
        using platform::events::EventType;
        platform::events::personEvent(platform::events::Event::mouse(nullptr, EventType::LeftMouseDown, {x, y}));
        platform::events::personEvent(platform::events::Event::mouse(nullptr, EventType::LeftMouseUp, {x, y}));
        platform::MainLoop::runFor(1);
    }
    // Opens the curtain; the middle of the empty stretch between a 20 pt
    // menu margin and the leftmost item's clearance.
    double openOnEmptyStretch() {
        defaults().set(RevealTrigger::marginKey, platform::Value(20.0));
        Curtain::setCollapsed(false);
        hide->apply();
        double leftmost = 1e9;
        for (auto& i : server().bar().items)
            if (i.axFrame.minX() > -1) leftmost = std::min(leftmost, i.axFrame.minX());
        EXPECT_GT(leftmost - 12, 30) << "the open bar leaves an empty stretch";
        return (20 + leftmost - 12) / 2;
    }
};

const double t0 = 1000;
const Rect B1(0, 0, 1920, 30), B2(218, 1200, 1512, 33);

TEST_F(AutoClose, DecisionsCountFromLeavingTheBar) {
    using CurtainAutoClose::decide;
    auto d = decide(true, true, false, false, std::nullopt, t0);
    EXPECT_EQ(d.deadline, t0 + 15);
    EXPECT_FALSE(d.close);
    EXPECT_FALSE(decide(true, true, false, false, t0 + 15, t0 + 14.9).close);
    EXPECT_TRUE(decide(true, true, false, false, t0 + 15, t0 + 15).close);
    EXPECT_EQ(decide(true, true, true, false, t0 + 15, t0 + 10), (CurtainAutoClose::Decision{std::nullopt, false}));
    EXPECT_EQ(decide(true, true, false, false, std::nullopt, t0 + 12).deadline, t0 + 27);
    EXPECT_EQ(decide(true, true, false, true, t0 + 15, t0 + 16), (CurtainAutoClose::Decision{std::nullopt, false}));
    EXPECT_EQ(decide(true, true, false, false, std::nullopt, t0 + 30).deadline, t0 + 45);
    EXPECT_FALSE(decide(true, false, false, false, t0 - 99, t0).close);
    EXPECT_FALSE(decide(false, true, false, false, std::nullopt, t0).deadline);

    using CurtainAutoClose::pointerOnBar;
    for (auto p : {platform::Point{500, 10}, {500, 31}, {300, 1210}}) {
        EXPECT_TRUE(pointerOnBar(p, {B1, B2}));
    }
    for (auto p : {platform::Point{500, 40}, {100, 1210}}) {
        EXPECT_FALSE(pointerOnBar(p, {B1, B2}));
    }
    EXPECT_TRUE(pointerOnBar({900, 50}, {B1, Rect(0, 30, 1920, 46)})) << "the open strip counts as the bar";

    const std::vector<W> list = {{24, B1, false}, {24, B2, false}, {21, Rect(0, 0, 1920, 1200), false},
                                 {1000, Rect(704, 586, 512, 614), false}, {0, Rect(0, 30, 1920, 1170), false}};
    EXPECT_EQ(CurtainAutoClose::bars(list), (std::vector<Rect>{B1, B2}));
    EXPECT_FALSE(CurtainAutoClose::menuOpen(list, {B1, B2}));
    for (W extra : {W{101, Rect(1200, 30, 240, 300), false}, W{3, Rect(1300, 31, 320, 400), false},
                    W{0, Rect(400, 200, 600, 500), true}}) {
        auto more = list;
        more.push_back(extra);
        EXPECT_TRUE(CurtainAutoClose::menuOpen(more, {B1, B2})) << extra.layer;
    }
    const std::vector<W> decoys = {{1000, Rect(700, 31, 200, 40), false}, {0, Rect(0, 30, 800, 600), false},
                                   {25, Rect(1500, 0, 24, 30), false}};
    EXPECT_FALSE(CurtainAutoClose::menuOpen(decoys, {B1}));
    const Rect strip(0, 30, 1920, 46);
    auto withStrip = decoys;
    withStrip.push_back({101, strip, true});
    EXPECT_EQ(CurtainAutoClose::withoutStrip(withStrip, strip), decoys);
    withStrip.push_back({0, Rect(400, 200, 600, 500), true});
    EXPECT_TRUE(CurtainAutoClose::menuOpen(CurtainAutoClose::withoutStrip(withStrip, strip), {B1}));
    EXPECT_EQ(CurtainAutoClose::withoutStrip(withStrip, std::nullopt), withStrip);
}

TEST_F(AutoClose, AnOpenCurtainClosesFifteenSecondsAfterThePointerLeftTheBar) {
    auto logo = platform::ui::StatusBar::system().statusItem(platform::ui::StatusItem::variableLength,
                                                             OwnItems::logoName);
    LogoLook::setButton(logo->button());
    LogoLook::quiet = true;
    makeCurtain();
    std::weak_ptr<Curtain> weak = hide;
    CurtainAutoClose::closeCurtain = [weak] {
        auto h = weak.lock();
        if (h) h->closeCurtainIfOpen();
        return h != nullptr;
    };
    server().warpPointer({700, 500}); // off the bar
    hide->toggleCollapseFromLogo();
    ASSERT_FALSE(Curtain::collapsed());
    ASSERT_TRUE(CurtainAutoClose::running());
    platform::Clock::advance(10);
    server().warpPointer({300, 10}); // back on the bar: the count waits
    platform::Clock::advance(20);
    EXPECT_FALSE(Curtain::collapsed());
    server().warpPointer({700, 500});
    platform::Clock::advance(14);
    EXPECT_FALSE(Curtain::collapsed());
    // A menu up anywhere holds the curtain open.
    auto menu = server().openMenuWindow(platform::host::pid(), {100, 37, 200, 100});
    ASSERT_TRUE(menu);
    platform::Clock::advance(30);
    EXPECT_FALSE(Curtain::collapsed());
    server().closeWindow(*menu);
    platform::Clock::advance(15.6);
    EXPECT_TRUE(Curtain::collapsed());
    EXPECT_FALSE(CurtainAutoClose::running());
    EXPECT_NE(eventLogText().find("closed 15s after the pointer left the menu bar (open "), std::string::npos);
    // Switched off: an open curtain stays open.
    CurtainAutoClose::setOn(false);
    hide->toggleCollapseFromLogo();
    EXPECT_FALSE(CurtainAutoClose::running());
    platform::Clock::advance(60);
    EXPECT_FALSE(Curtain::collapsed());
    platform::ui::StatusBar::system().removeStatusItem(logo);
}

TEST_F(Reveal, PureRules) {
    using namespace RevealTrigger;
    EXPECT_TRUE(shouldAct(1, 10));
    EXPECT_FALSE(shouldAct(2, 10));
    EXPECT_FALSE(shouldAct(3, 10));
    EXPECT_FALSE(shouldAct(1, 0.3));
    EXPECT_TRUE(shouldAct(1, 0.7));
    const Rect screen(0, 0, 1728, 1117);
    EXPECT_TRUE(isInMenuBar({800, 1105}, screen, 24));
    EXPECT_TRUE(isInMenuBar({800, 1117}, screen, 24));
    EXPECT_FALSE(isInMenuBar({800, 1090}, screen, 24));
    EXPECT_FALSE(isInMenuBar({800, 10}, screen, 24));
    EXPECT_FALSE(isInMenuBar({2000, 1105}, screen, 24));
    const std::vector<double> items = {900, 1000, 1100};
    for (double x : {600.0, 880.0, 887.9, 340.0}) {
        EXPECT_TRUE(isEmptySpace(x, items, 340)) << x;
    }
    for (double x : {888.0, 893.0, 905.0, 1050.0, 339.0}) {
        EXPECT_FALSE(isEmptySpace(x, items, 340)) << x;
    }
    EXPECT_TRUE(isEmptySpace(600, {-30000, -29000, -1}, 340));
    struct Scroll {
        double dy, dx;
        std::optional<bool> up;
    };
    for (auto s : {Scroll{0.4, -0.3, std::nullopt}, Scroll{0.6, 0, true}, Scroll{-2, 0.1, false},
                   Scroll{-2, -0.1, false}, Scroll{0.5, 0.5, std::nullopt}, Scroll{0.1, 3, true}})
        EXPECT_EQ(scrollUp(s.dy, s.dx), s.up) << s.dy << " " << s.dx;
    defaults().set(marginKey, platform::Value(250.0));
    EXPECT_EQ(appMenuMargin(), 250);
    defaults().set(marginKey, platform::Value(-5.0));
    EXPECT_EQ(appMenuMargin(), 340);
}

TEST_F(Reveal, ScrollsAndEmptyBarClicksWorkTheCurtain) {
    defaults().set(RevealTrigger::secondRowKey, platform::Value(false));
    makeCurtain();
    auto watcher = std::make_shared<RevealWatcher>();
    watcher->sync();
    ASSERT_TRUE(watcher->monitoring());
    const double y = barMidY();
    scroll(3, 0.2);
    EXPECT_FALSE(Curtain::collapsed()) << "scroll up expands";
    EXPECT_TRUE(hide->collapseTimerArmed()) << "a gesture's expansion is a peek";
    scroll(-2, 0.1);
    EXPECT_TRUE(Curtain::collapsed()) << "a downward swipe drifting sideways still collapses";
    scroll(0.4, -0.3);
    EXPECT_TRUE(Curtain::collapsed());

    // A click on the empty stretch left of the first item toggles. While the
    // curtain is closed that stretch is the divider's own (alpha 0, hit on
    // its part on the display): the click is this app's, no gesture.
    defaults().set(RevealTrigger::marginKey, platform::Value(20.0));
    click(40, y);
    EXPECT_TRUE(Curtain::collapsed());
    EXPECT_TRUE(watcher->cachedXs().empty()) << "the watcher never heard of it";

    const double empty = openOnEmptyStretch();
    platform::Clock::advance(1);
    click(10, y); // among the application menus
    EXPECT_FALSE(Curtain::collapsed());
    EXPECT_FALSE(watcher->cachedXs().empty()) << "the census was read for the click";
    platform::Clock::advance(1);
    click(empty, y);
    EXPECT_TRUE(Curtain::collapsed()) << "x " << empty;
    // Clicks below the bar are nobody's gesture.
    Curtain::setCollapsed(false);
    hide->apply();
    platform::Clock::advance(1);
    click(empty, 500);
    EXPECT_FALSE(Curtain::collapsed());
    watcher->stop();
    EXPECT_FALSE(watcher->monitoring());
}

// "revealSecondRow" sends the gestures to the Row 1 panel on the bar's
// screen: a click toggles it (Option held: with Row 2), a scroll up opens it
// without Row 2, a scroll down closes it. Off, they work the curtain and the
// panel hears nothing.
TEST_F(Reveal, TheSecondRowSettingSendsGesturesToTheRowPanel) {
    // The app's screens: a decoy first, then the bar's own.
    const auto barScreen = server().screens().front();
    platform::ui::Screen::setProvider(std::make_shared<platform::ui::InMemoryScreenProvider>(
        std::vector<platform::ui::ScreenDescription>{
            platform::ui::InMemoryScreenProvider::external(7, Rect(-2000, 0, 1920, 1080)),
            platform::ui::InMemoryScreenProvider::external(barScreen.id, barScreen.frame)}));
    std::vector<std::string> calls;
    auto note = [&](const char* what, const platform::ui::Screen& s, bool row2) {
        calls.push_back(std::string(what) + (row2 ? " +row2" : "") +
                        (s.frame() == barScreen.frame ? "" : " on another screen"));
    };
    RowPanelHooks::toggle = [&](const platform::ui::Screen& s, bool row2) { note("toggle", s, row2); };
    RowPanelHooks::show = [&](const platform::ui::Screen& s, bool row2) { note("show", s, row2); };
    RowPanelHooks::hide = [&] { calls.push_back("hide"); };
    makeCurtain();
    auto watcher = std::make_shared<RevealWatcher>();
    watcher->sync();
    ASSERT_TRUE(watcher->monitoring());
    const double empty = openOnEmptyStretch();

    enum class Gesture { click, up, down };
    struct Case {
        bool secondRow;
        Gesture gesture;
        bool option;
        const char* call; // "" when the panel hears nothing
        bool collapsedAfter;
    };
    const Case cases[] = {
        {true, Gesture::click, false, "toggle", false},
        {true, Gesture::click, true, "toggle +row2", false},
        {true, Gesture::up, false, "show", false},
        {true, Gesture::up, true, "show", false},
        {true, Gesture::down, false, "hide", false},
        {false, Gesture::click, true, "", true},
        {false, Gesture::down, false, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.secondRow ? "row " : "curtain ") + "gesture " + std::to_string(int(c.gesture)) +
                     (c.option ? " option" : ""));
        defaults().set(RevealTrigger::secondRowKey, platform::Value(c.secondRow));
        ASSERT_EQ(server().setKnob("heldModifiers", std::to_string(c.option ? platform::events::kFlagOption : 0)),
                  "");
        calls.clear();
        platform::Clock::advance(1);
        switch (c.gesture) {
        case Gesture::click: click(empty, barMidY()); break;
        case Gesture::up: scroll(2, 0); break;
        case Gesture::down: scroll(-2, 0); break;
        }
        EXPECT_EQ(calls, c.call[0] ? std::vector<std::string>{c.call} : std::vector<std::string>{});
        EXPECT_EQ(Curtain::collapsed(), c.collapsedAfter);
        if (Curtain::collapsed()) openOnEmptyStretch();
    }
    ASSERT_EQ(server().setKnob("heldModifiers", "0"), "");
    watcher->stop();
}

} // namespace
