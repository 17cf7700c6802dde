// The panel presenter: the press rule, the anchor across displays, covering
// windows, and a demonstration item opening, keeping, closing and switching
// its panel on the virtual clock, with the timing log it writes.
#include "PanelsTestSupport.hpp"

#include "Orvelline/foundation/ProcessValues.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Interaction.hpp"

using namespace platform;
using namespace platform::ui;
using orv::PanelPresenter;
using R = PanelPresenter::PressResult;

namespace {

struct PressCase {
    const char* what;
    bool shown, sameOpen;
    std::optional<double> sinceOpen;
    bool sameClosed;
    double sinceClose;
    R expected;
};

TEST(PanelPressRule, DecidesEveryPressByWhatShowsAndWhen) {
    const PressCase cases[] = {
        {"nothing open", false, false, std::nullopt, false, 5, R::open},
        {"another item while a panel shows", true, false, 0.1, false, 5, R::open},
        {"another item whose panel this press just closed", false, false, std::nullopt, false, 0.0, R::open},
        {"the open item 0.1 s after opening", true, true, 0.1, false, 5, R::keepOpen},
        {"the open item exactly 0.25 s after opening", true, true, 0.25, false, 5, R::closeOnly},
        {"the open item with no opening time", true, true, std::nullopt, false, 5, R::closeOnly},
        {"the just-closed item 0.1 s after its close", false, false, std::nullopt, true, 0.1, R::ignoreToggleOff},
        {"the same item exactly 0.3 s after its close", false, false, std::nullopt, true, 0.3, R::open},
        {"another item inside the toggle-off window", false, false, std::nullopt, false, 0.1, R::open},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PanelPresenter::press(c.shown, c.sameOpen, c.sinceOpen, c.sameClosed, c.sinceClose), c.expected)
            << c.what;
}

using Frames = std::vector<PanelPresenter::ScreenFrames>;
// An external primary display above a notched laptop with a 40 pt bar.
const Frames twoDisplays = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1049}}, {{87, -1133, 1736, 1133}, {87, -1133, 1736, 1093}}};

TEST(PanelAnchor, HangsFromTheClickedBarWhereTheButtonCannotBeTrusted) {
    const Rect onDell{1600, 1049, 30, 31};
    EXPECT_FALSE(PanelPresenter::clickedBarRect(onDell, {1615, 1065}, twoDisplays)) << "the button's own primary bar";
    EXPECT_FALSE(PanelPresenter::clickedBarRect(onDell, {-5000, -5000}, twoDisplays)) << "a click on no display";

    auto r = PanelPresenter::clickedBarRect(onDell, {1503, -15}, twoDisplays);
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->maxX(), 1823 - 290) << "mirrors the distance from the right edge";
    EXPECT_DOUBLE_EQ(r->size.height, 40) << "the camera housing's bar";
    EXPECT_DOUBLE_EQ(r->maxY(), 0);
    EXPECT_DOUBLE_EQ(r->size.width, 30);

    auto noWindow = PanelPresenter::clickedBarRect({0, 0, 0, 0}, {1503, -15}, twoDisplays);
    ASSERT_TRUE(noWindow);
    EXPECT_DOUBLE_EQ(noWindow->size.width, 20) << "a narrow button gives width 20";
    EXPECT_DOUBLE_EQ(noWindow->midX(), 1503);
}

TEST(PanelAnchor, BarHeightFallsBackOutsideTwentyToSixty) {
    for (double bar : {19.0, 61.0}) {
        const Frames f = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1049}}, {{0, -900, 1440, 900}, {0, -900, 1440, 900 - bar}}};
        auto r = PanelPresenter::clickedBarRect({1600, 1049, 30, 18}, {700, -5}, f);
        ASSERT_TRUE(r) << bar;
        EXPECT_DOUBLE_EQ(r->size.height, 24) << "max(button height 18, 24) for a bar of " << bar;
    }
}

TEST(PanelAnchor, CentresOnTheClickOnlyBeyondFourPointsOfTheMirroredSpot) {
    // Mirrored spot: x 1503 ... 1533 on the laptop.
    auto four = PanelPresenter::clickedBarRect({1600, 1049, 30, 31}, {1499, -15}, twoDisplays);
    auto five = PanelPresenter::clickedBarRect({1600, 1049, 30, 31}, {1498, -15}, twoDisplays);
    ASSERT_TRUE(four && five);
    EXPECT_DOUBLE_EQ(four->minX(), 1503);
    EXPECT_DOUBLE_EQ(five->midX(), 1498);
    // Never past the click screen's edges.
    auto edge = PanelPresenter::clickedBarRect({1600, 1049, 30, 31}, {90, -15}, twoDisplays);
    ASSERT_TRUE(edge);
    EXPECT_DOUBLE_EQ(edge->minX(), 87);
}

TEST(PanelCovering, CountsOnlyOtherAppsHigherOpaqueWindowsOverTheCentre) {
    const Rect panel{1410, 34, 326, 599};
    const PanelPresenter::ScreenWindow sheet{"MenuBarAgent", 813, 26, {0, 0, 1736, 1133}, 1};
    EXPECT_EQ(PanelPresenter::coveredBy(panel, 25, 9061, {sheet}), (std::vector<std::string>{"MenuBarAgent (layer 26)"}));
    EXPECT_TRUE(PanelPresenter::coveredBy(panel, PanelPresenter::panelLevel, 9061, {sheet}).empty());
    EXPECT_TRUE(PanelPresenter::coveredBy(panel, 26, 9061, {sheet}).empty()) << "same level";
    EXPECT_TRUE(PanelPresenter::coveredBy(panel, 25, 813, {sheet}).empty()) << "own window";
    auto clear = sheet;
    clear.alpha = 0;
    EXPECT_TRUE(PanelPresenter::coveredBy(panel, 25, 9061, {clear}).empty());
    auto aside = sheet;
    aside.rect = {612, 519, 512, 614};
    EXPECT_TRUE(PanelPresenter::coveredBy(panel, 25, 9061, {aside}).empty()) << "misses the centre";
}

// ---- The live presenter ----------------------------------------------------------

class PresenterTest : public paneltest::PanelsTest {
protected:
    std::shared_ptr<StatusItem> a, b;
    int builtA = 0, builtB = 0;
    std::string log() const { return PanelPresenter::timingLogPath(); }

    // A demonstration item: builds a fresh panel on every press, as the own
    // items will.
    std::shared_ptr<StatusItem> demoItem(const std::string& name, int& built) {
        auto item = StatusBar::system().statusItem(StatusItem::variableLength, name);
        item->button()->setTitle(name);
        std::weak_ptr<StatusBarButton> weak = item->button();
        item->button()->action = [weak, name, &built](Control&) {
            auto view = std::make_shared<View>(Rect{0, 0, 300, 180});
            view->setIdentifier(name + "-panel");
            ++built;
            PanelPresenter::shared().present(view, weak.lock());
        };
        PanelPresenter::opensOnPress(item->button().get());
        return item;
    }
    void SetUp() override {
        paneltest::PanelsTest::SetUp();
        a = demoItem("demo.a", builtA);
        b = demoItem("demo.b", builtB);
    }
    void TearDown() override {
        PanelPresenter::shared().resetForTests();
        a.reset();
        b.reset();
        paneltest::PanelsTest::TearDown();
    }
    bool press(const std::shared_ptr<StatusItem>& item) { return StatusBar::system().press(item->handle()); }
    std::string openPanel() const {
        auto& p = PanelPresenter::shared();
        return p.isShown() ? p.popover()->contentView()->identifier() : "";
    }
};

TEST_F(PresenterTest, OpensOnMouseDownLiftedAboveTheBarAndLogsWhereItLanded) {
    ASSERT_EQ(a->button()->sendActionOn, mask::leftMouseDown);
    // Down alone opens: the release is not needed.
    auto down = Event::mouse(EventType::LeftMouseDown, a->button()->convertToWindow({5, 5}), a->window());
    Application::shared().sendEvent(down);
    auto& p = PanelPresenter::shared();
    ASSERT_TRUE(p.isShown());
    EXPECT_EQ(p.popover()->window()->level(), PanelPresenter::panelLevel);
    EXPECT_EQ(p.monitorCount(), 2u) << "a global and a local monitor";
    EXPECT_FALSE(p.anchorWindow()) << "on the button's own primary bar it hangs from the button";
    Clock::advance(0);
    ASSERT_TRUE(p.lastOpenMs());
    EXPECT_DOUBLE_EQ(*p.lastOpenMs(), 0) << "virtual time stands still";

    const auto lines = paneltest::logLines(log());
    EXPECT_TRUE(paneltest::anyContains(lines, "panel.where  demo.a-panel: event 1 at "));
    EXPECT_TRUE(paneltest::anyContains(lines, "panel.landed  demo.a-panel: "));
    EXPECT_TRUE(paneltest::anyContains(lines, "; level 101; above it: "));
    EXPECT_TRUE(paneltest::anyContains(lines, "panel.open  demo.a-panel 0 ms from the click"));
}

TEST_F(PresenterTest, ASecondPressKeepsItOnlyInsideTheDoubleClickWindow) {
    press(a);
    Clock::advance(0.1);
    press(a);
    EXPECT_EQ(openPanel(), "demo.a-panel") << "the second half of a double-click";
    Clock::advance(0.5);
    press(a);
    EXPECT_EQ(openPanel(), "") << "a later press on its own item closes it";
    EXPECT_EQ(builtA, 3);
    const auto lines = paneltest::logLines(log());
    EXPECT_TRUE(paneltest::anyContains(lines, "panel.close  demo.a-panel 0 ms from the click"));
    EXPECT_TRUE(paneltest::anyContains(lines, "panel.settle  demo.a-panel: 0 redraw(s), 0 size change(s); open 0 s"));
}

TEST_F(PresenterTest, ThePressThatClosedAPanelDoesNotReopenItWithinTheToggleOffWindow) {
    press(a);
    Clock::advance(1);
    press(a); // closes
    EXPECT_FALSE(PanelPresenter::shared().isShown());
    Clock::advance(0.1);
    press(a);
    EXPECT_FALSE(PanelPresenter::shared().isShown()) << "0.1 s after the close";
    Clock::advance(0.3);
    press(a);
    EXPECT_EQ(openPanel(), "demo.a-panel") << "the toggle-off window has passed";
}

TEST_F(PresenterTest, APressOnAnotherItemSwitchesPanelsInTheSamePress) {
    press(a);
    Clock::advance(1);
    press(b);
    EXPECT_EQ(openPanel(), "demo.b-panel");
    EXPECT_EQ(PanelPresenter::shared().monitorCount(), 2u) << "one pair of monitors, the new panel's";
    Clock::advance(0.05);
    press(a);
    EXPECT_EQ(openPanel(), "demo.a-panel") << "a press on another item is never read as toggle-off";
}

TEST_F(PresenterTest, AnItemLeavingTheBarClosesItsOwnPanelOnly) {
    // Removed (a rebuild, a switch turned off) or destroyed (a teardown): the panel goes with its item.
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "removed");
        press(a);
        ASSERT_EQ(openPanel(), "demo.a-panel");
        const Rect before = PanelPresenter::shared().popover()->window()->frame();
        StatusBar::system().removeStatusItem(b);
        EXPECT_EQ(openPanel(), "demo.a-panel") << "another item leaving leaves it alone";
        EXPECT_EQ(PanelPresenter::shared().popover()->window()->frame(), before);
        if (destroyed) a.reset();
        else StatusBar::system().removeStatusItem(a);
        EXPECT_FALSE(PanelPresenter::shared().isShown()) << "no panel without its item";
        EXPECT_TRUE(paneltest::anyContains(paneltest::logLines(log()), "panel.itemleft  demo.a-panel: "));
        a = demoItem("demo.a", builtA);
        b = demoItem("demo.b", builtB);
        Clock::advance(1);
    }
}

TEST_F(PresenterTest, APanelWhoseAnchorIsGoneKeepsItsPlace) {
    auto window = Window::make({{400, 300}, {200, 100}}, style::borderless);
    auto anchor = std::make_shared<View>(Rect{10, 10, 40, 20});
    window->setContentView(std::make_shared<View>(Rect{0, 0, 200, 100}));
    window->contentView()->addSubview(anchor);
    auto popover = Popover::make();
    popover->setContentView(std::make_shared<View>(Rect{0, 0, 120, 80}));
    popover->show(anchor->bounds(), anchor, RectEdge::MinY);
    ASSERT_TRUE(popover->isShown());
    const Rect placed = popover->window()->frame();
    anchor->removeFromSuperview();
    anchor.reset();
    popover->setContentSize({120, 90});
    EXPECT_EQ(popover->window()->frame(), placed) << "never to the screen's corner";
    popover->close();
    window->close();
}

TEST_F(PresenterTest, APressOutsideClosesItByEveryMouseButton) {
    for (int button : {0, 1, 2}) {
        press(a);
        Clock::advance(1);
        ASSERT_TRUE(PanelPresenter::shared().isShown());
        interact::clickElsewhere({20, 20}, button); // another application
        EXPECT_FALSE(PanelPresenter::shared().isShown()) << "global, button " << button;
        EXPECT_EQ(PanelPresenter::shared().monitorCount(), 0u);
        Clock::advance(1);
    }
    // A press in one of this app's own windows, outside the panel.
    auto other = Window::make({100, 100, 200, 200}, style::titled);
    other->orderFront();
    for (int button : {0, 1}) {
        press(a);
        Clock::advance(1);
        interact::clickAt(*other, {50, 50}, button);
        EXPECT_FALSE(PanelPresenter::shared().isShown()) << "local, button " << button;
        Clock::advance(1);
    }
    // A press inside the panel keeps it.
    press(a);
    Clock::advance(1);
    interact::clickAt(*PanelPresenter::shared().popover()->window(), {10, 10});
    EXPECT_TRUE(PanelPresenter::shared().isShown());
}

TEST_F(PresenterTest, ARefitCountsRedrawsAndRealSizeChanges) {
    press(a);
    auto view = PanelPresenter::shared().popover()->contentView();
    PanelPresenter::shared().resizeToFit(*view); // same size: a redraw only
    Clock::advance(0.2);
    view->setFrameSize({300, 240});
    PanelPresenter::shared().resizeToFit(*view);
    EXPECT_EQ(PanelPresenter::shared().popover()->window()->frame().size, (Size{300, 240}));
    View stranger({0, 0, 10, 10});
    PanelPresenter::shared().resizeToFit(stranger); // not the shown panel: nothing
    Clock::advance(3);
    press(a);
    EXPECT_TRUE(paneltest::anyContains(paneltest::logLines(log()),
                                       "panel.settle  demo.a-panel: 2 redraw(s), 1 size change(s), the last 200 ms "
                                       "after it opened; open 3 s"));
}

TEST_F(PresenterTest, NoButtonOpensNothingAndSaysSo) {
    PanelPresenter::shared().present(std::make_shared<View>(Rect{0, 0, 300, 100}), nullptr);
    EXPECT_FALSE(PanelPresenter::shared().isShown());
    EXPECT_TRUE(paneltest::anyContains(paneltest::logLines(log()), "panel.noitem  View: the click came to no menu-bar button"));
}

TEST_F(PresenterTest, AClickOnAnotherDisplaysBarOpensUnderAnAnchorThere) {
    auto laptop = InMemoryScreenProvider::external(2, {87, -1133, 1736, 1133}, "Built-in Retina Display");
    laptop.visibleFrame = {87, -1133, 1736, 1093};
    auto dell = InMemoryScreenProvider::external(1, {0, 0, 1920, 1080}, "DELL U2723QE");
    dell.visibleFrame = {0, 0, 1920, 1049};
    Screen::setProvider(std::make_shared<InMemoryScreenProvider>(std::vector<ScreenDescription>{dell, laptop}));
    StatusBar::system().layoutChanged();
    Application::shared().setMouseLocation({1503, -15}); // the laptop's bar
    PanelPresenter::shared().present(std::make_shared<View>(Rect{0, 0, 300, 100}), a->button());
    auto& p = PanelPresenter::shared();
    ASSERT_TRUE(p.isShown());
    ASSERT_TRUE(p.anchorWindow());
    EXPECT_EQ(p.anchorWindow()->level(), level::status);
    EXPECT_TRUE(p.anchorWindow()->ignoresMouseEvents());
    const Rect anchor = p.anchorWindow()->frame();
    EXPECT_DOUBLE_EQ(anchor.maxY(), 0) << "hangs from the laptop's top edge";
    EXPECT_DOUBLE_EQ(anchor.size.height, 40);
    EXPECT_DOUBLE_EQ(p.popover()->window()->frame().maxY(), anchor.minY());
    EXPECT_TRUE(paneltest::anyContains(paneltest::logLines(log()),
                                       "panel.screen  View: opened on Built-in Retina Display, where the click was; "
                                       "the button sits on DELL U2723QE"));
    interact::clickElsewhere({20, 20});
    EXPECT_FALSE(p.anchorWindow()) << "the anchor goes with the panel";
}

TEST(PanelTiming, SlowIsStrictlyMoreThan120Milliseconds) {
    orvtest::useScratchSupportDir();
    PanelPresenter::timing("open", "edge-120", 120);
    PanelPresenter::timing("open", "edge-121", 121.9);
    const auto events = paneltest::logLines(orv::EventLog::path());
    EXPECT_FALSE(paneltest::anyContains(events, "edge-120"));
    EXPECT_TRUE(paneltest::anyContains(events, "panel.slow  edge-121 open took 121 ms from the click"));
    EXPECT_TRUE(paneltest::anyContains(paneltest::logLines(PanelPresenter::timingLogPath()),
                                       "panel.open  edge-121 121 ms from the click"));
}

} // namespace
