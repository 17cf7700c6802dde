// Popovers (placement, delayed did-show, transient closing and its veto)
// and event monitors (local change or swallow, global).
#include "UiTestSupport.hpp"

#include "platform/runloop/Clock.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Interaction.hpp"
#include "platform/ui/Popover.hpp"

using namespace platform;
using namespace platform::ui;

namespace {

class Popovers : public uitest::UiTest {
protected:
    std::shared_ptr<StatusItem> item;
    std::shared_ptr<Popover> popover = Popover::make();
    std::vector<std::string> events;
    void SetUp() override {
        uitest::UiTest::SetUp();
        item = StatusBar::system().statusItem(40, "orvelline.clock");
        auto panel = std::make_shared<View>(Rect(0, 0, 300, 200));
        panel->setIdentifier("clock-panel");
        popover->setContentView(panel);
        popover->behavior = PopoverBehavior::Transient;
        popover->animates = false;
        popover->willShow = [this](Popover&) { events.push_back("willShow"); };
        popover->didShow = [this](Popover&) { events.push_back("didShow"); };
        popover->didClose = [this](Popover&) { events.push_back("didClose"); };
    }
    void show() {
        popover->show(item->button()->bounds(), item->button(), RectEdge::MinY);
    }
};

TEST_F(Popovers, HangsBelowTheButtonAndReportsShowingOnTheNextTurn) {
    uitest::NoteLog log({note::popoverDidShow, note::popoverDidClose}, popover.get());
    show();
    ASSERT_TRUE(popover->isShown());
    EXPECT_EQ(events, (std::vector<std::string>{"willShow"}));
    Clock::advance(0);
    EXPECT_EQ(events, (std::vector<std::string>{"willShow", "didShow"}));
    EXPECT_EQ(log.names, (std::vector<std::string>{note::popoverDidShow}));

    const Rect button = item->window()->frame();
    const Rect w = popover->window()->frame();
    EXPECT_DOUBLE_EQ(w.maxY(), button.minY());
    EXPECT_LE(w.maxX(), 1512) << "kept on the screen";
    EXPECT_EQ(w.size, (Size{300, 200}));
    EXPECT_EQ(popover->window()->level(), level::status);
    EXPECT_EQ(popover->contentView()->window(), popover->window().get());
    EXPECT_EQ(Popover::fromNotification(Notification{note::popoverDidShow, static_cast<const void*>(popover.get())}),
              popover);

    popover->setContentSize({300, 260});
    EXPECT_DOUBLE_EQ(popover->window()->frame().maxY(), button.minY());
    EXPECT_DOUBLE_EQ(popover->window()->frame().height(), 260);
}

TEST_F(Popovers, TransientClosesOnAPressElsewhereUnlessVetoed) {
    show();
    Clock::advance(0);
    // A press inside the popover keeps it.
    interact::clickAt(*popover->window(), {10, 10});
    EXPECT_TRUE(popover->isShown());

    bool allow = false;
    popover->shouldClose = [&](Popover&) { return allow; };
    interact::clickElsewhere({20, 20});
    EXPECT_TRUE(popover->isShown());
    allow = true;
    interact::clickElsewhere({20, 20});
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(popover->contentView()->window(), nullptr);
    EXPECT_EQ(events.back(), "didClose");

    // A press on another window of the app closes it too; so does resigning active.
    show();
    auto other = Window::make({0, 0, 100, 100});
    other->orderFront();
    interact::clickAt(*other, {5, 5});
    EXPECT_FALSE(popover->isShown());
    Application::shared().activate();
    show();
    Application::shared().deactivate();
    EXPECT_FALSE(popover->isShown());
}

TEST_F(Popovers, DidShowOfAClosedPopoverIsNeverDelivered) {
    show();
    popover->close();
    Clock::advance(0);
    EXPECT_EQ(events, (std::vector<std::string>{"willShow", "didClose"}));
}

TEST_F(Popovers, ApplicationDefinedPopoversStayUntilClosed) {
    popover->behavior = PopoverBehavior::ApplicationDefined;
    show();
    interact::clickElsewhere({20, 20});
    EXPECT_TRUE(popover->isShown());
    popover->performClose();
    EXPECT_FALSE(popover->isShown());
}

using Monitors = uitest::UiTest;

TEST_F(Monitors, LocalMonitorsSeeChangeOrSwallowTheAppsEvents) {
    auto w = Window::make({0, 0, 200, 100}, style::borderless);
    w->orderFront();
    int clicks = 0;
    auto b = Button::push("Go", [&](Control&) { ++clicks; });
    w->contentView()->addSubview(b);
    std::vector<int> seenTypes;
    auto seeAll = EventMonitor::addLocal(mask::any, [&](const Event& e) -> std::optional<Event> {
        seenTypes.push_back(int(e.type));
        return e;
    });
    bool swallow = true;
    auto gate = EventMonitor::addLocal(mask::anyMouseDown, [&](const Event& e) -> std::optional<Event> {
        if (swallow) return std::nullopt;
        return e;
    });
    EXPECT_EQ(mask::anyMouseDown, 0x200000aULL);
    EXPECT_TRUE(interact::click(*b));
    EXPECT_EQ(clicks, 0) << "the press was swallowed, the release alone does nothing";
    swallow = false;
    EXPECT_TRUE(interact::click(*b));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(seenTypes, (std::vector<int>{1, 2, 1, 2}));

    // A monitor removing itself (and another) inside its handler.
    MonitorToken self;
    self = EventMonitor::addLocal(mask::leftMouseDown, [&](const Event& e) -> std::optional<Event> {
        EventMonitor::remove(self);
        EventMonitor::remove(seeAll);
        return e;
    });
    interact::click(*b);
    EXPECT_EQ(EventMonitor::localCount(), 1u);
    // The press was seen before the removal, the release no more.
    EXPECT_EQ(seenTypes, (std::vector<int>{1, 2, 1, 2, 1}));
    EventMonitor::remove(gate);
    EXPECT_EQ(EventMonitor::localCount(), 0u);
}

TEST_F(Monitors, GlobalMonitorsSeeOnlyOtherApplicationsEvents) {
    std::vector<Point> global;
    auto token = EventMonitor::addGlobal(mask::leftMouseDown, [&](const Event& e) { global.push_back(e.location); });
    auto w = Window::make({0, 0, 100, 100}, style::borderless);
    w->orderFront();
    interact::clickAt(*w, {5, 5});
    EXPECT_TRUE(global.empty());
    interact::clickElsewhere({700, 950});
    EXPECT_EQ(global, (std::vector<Point>{{700, 950}}));
    EventMonitor::remove(token);
    interact::clickElsewhere({1, 1});
    EXPECT_EQ(global.size(), 1u);
}

// The app's feed of other apps' events runs while any global monitor is
// there: started with the first, stopped with the last.
TEST_F(Monitors, TheOtherAppsFeedRunsWhileAGlobalMonitorIsThere) {
    std::vector<bool> calls;
    const auto saved = EventMonitor::otherAppsFeed;
    EventMonitor::otherAppsFeed = [&](bool on) { calls.push_back(on); };
    auto a = EventMonitor::addGlobal(mask::leftMouseDown, [](const Event&) {});
    auto b = EventMonitor::addGlobal(mask::rightMouseDown, [](const Event&) {});
    auto local = EventMonitor::addLocal(mask::leftMouseDown, [](const Event& e) { return e; });
    EventMonitor::remove(a);
    EXPECT_EQ(calls, (std::vector<bool>{true}));
    EventMonitor::remove(local);
    EventMonitor::remove(b);
    EventMonitor::remove(b); // twice: no second stop
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    EventMonitor::otherAppsFeed = saved;
}

TEST_F(Monitors, CurrentEventAndPointerFollowDispatch) {
    auto& app = Application::shared();
    auto w = Window::make({100, 200, 100, 100}, style::borderless);
    w->orderFront();
    std::optional<Event> during;
    w->contentView()->onMouseDown = [&](View&, const Event&) {
        during = app.currentEvent();
        return true;
    };
    EXPECT_FALSE(app.currentEvent());
    // A window-less press in screen coordinates finds the window under it.
    app.sendEvent(Event::mouse(EventType::LeftMouseDown, {150, 250}));
    ASSERT_TRUE(during);
    EXPECT_EQ(during->windowPtr(), w);
    EXPECT_EQ(during->location, (Point{50, 50}));
    EXPECT_EQ(app.mouseLocation(), (Point{150, 250}));
    EXPECT_FALSE(app.currentEvent());
    // Windows that ignore the mouse are passed by.
    w->setIgnoresMouseEvents(true);
    during.reset();
    app.sendEvent(Event::mouse(EventType::LeftMouseDown, {150, 250}));
    EXPECT_FALSE(during);
}

} // namespace
