// The app's windows on the simulated Mac's screen: published pictures at
// their frame, level and order, withdrawn when closed or when the process
// dies, menus legible in the composite, and a person's pointer input routed
// back to the window under it.
#include "UiTestSupport.hpp"

#include <algorithm>
#include <csignal>
#include <future>
#include <sstream>
#include <thread>

#include "platform/capture/Capture.hpp"
#include "platform/events/Events.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/host/Host.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/AboutPanel.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Dragging.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/ui/Interaction.hpp"
#include "platform/ui/MenuBridge.hpp"
#include "platform/ui/MenuEntrySource.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TextLinkSource.hpp"
#include "platform/ui/WindowServerStatusBarHost.hpp"
#include "platform/ui/WindowServerWindows.hpp"
#include "platform/ui/WindowMoving.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/support/Patience.hpp"

using namespace platform;
using namespace platform::ui;

namespace {

using Pixel = std::array<uint8_t, 4>;

// A plain opaque view of one colour that records the clicks it gets.
class Swatch : public View {
public:
    Swatch(Rect frame, Color c) : View(frame), colour(std::move(c)) {}
    void draw(Context& ctx, const Rect&) override {
        ctx.setFillColor(colour);
        ctx.fillRect(bounds());
    }
    bool mouseDown(const Event& e) override {
        downs.push_back(e.location);
        clickCounts.push_back(e.clickCount);
        return true;
    }
    bool scrollWheel(const Event& e) override {
        scrolled += e.scrollingDeltaY;
        return true;
    }
    Color colour;
    std::vector<Point> downs;
    std::vector<int> clickCounts;
    double scrolled = 0;
};

class ScreenWindows : public uitest::UiTest {
protected:
    void SetUp() override {
        uitest::UiTest::SetUp();
        host = WindowServerStatusBarHost::install("com.zentrova.orvelline", "Orvelline");
        ASSERT_TRUE(host);
        link = WindowServerWindows::install();
        // Finder's window comes forward with Finder: it is moved off the
        // part of the screen these windows use.
        for (const auto& w : ws::WindowServer::shared().windows())
            if (w.ownerName == "Finder" && w.layer == 0) {
                ASSERT_TRUE(ws::WindowServer::shared().setSystemWindowFrame(w.number, {1250, 760, 150, 100}));
            }
    }
    void TearDown() override {
        WindowServerWindows::uninstall();
        ws::WindowServer::shared().setOwnPressHandler(nullptr);
        MenuBridge::uninstall();
        uitest::UiTest::TearDown();
        host.reset();
    }
    // A borderless window at a global rectangle, filled with one colour.
    std::shared_ptr<Window> swatch(Rect global, Color c, int level = level::normal) {
        const Point origin = WindowServerWindows::screenPoint({global.minX(), global.maxY()});
        auto w = Window::make({origin.x, origin.y, global.width(), global.height()}, style::borderless);
        auto view = std::make_shared<Swatch>(Rect{0, 0, global.width(), global.height()}, std::move(c));
        w->contentView()->addSubview(view);
        w->setLevel(level);
        w->orderFront();
        return w;
    }
    Swatch* swatchOf(const std::shared_ptr<Window>& w) {
        return dynamic_cast<Swatch*>(w->contentView()->subviews().front().get());
    }
    // The whole primary display as `simmac screen` draws it.
    PixelData screen() {
        link->flush();
        auto& server = ws::WindowServer::shared();
        auto r = capture::renderDisplay(server.mainDisplayId(), std::nullopt, 2);
        EXPECT_TRUE(r.value) << r.error;
        return r.value ? r.value->pixels() : PixelData{};
    }
    static Pixel at(const PixelData& p, double x, double y) { return p.at(int(x * 2), int(y * 2)); }
    std::shared_ptr<WindowServerStatusBarHost> host;
    std::shared_ptr<WindowServerWindows> link;
};

const Pixel kRed{255, 0, 0, 255};
const Pixel kBlue{0, 0, 255, 255};

TEST_F(ScreenWindows, APictureShowsAtItsFrameAndLevelAndGoesWhenClosed) {
    auto before = screen();
    auto w = swatch({300, 300, 200, 100}, Color::srgb(1, 0, 0));
    auto shown = screen();
    EXPECT_EQ(at(shown, 310, 310), kRed);
    EXPECT_EQ(at(shown, 490, 390), kRed);
    EXPECT_EQ(at(shown, 290, 310), at(before, 290, 310)) << "nothing outside the frame changes";
    EXPECT_EQ(at(shown, 310, 410), at(before, 310, 410));

    auto number = link->serverNumber(w->windowNumber());
    ASSERT_TRUE(number);
    std::optional<ws::WindowInfo> info;
    for (auto& x : ws::WindowServer::shared().windows())
        if (x.number == *number) info = x;
    ASSERT_TRUE(info);
    EXPECT_EQ(info->layer, level::normal);
    EXPECT_EQ(info->ownerPid, host::pid());
    EXPECT_DOUBLE_EQ(info->bounds.minX(), 300);
    EXPECT_DOUBLE_EQ(info->bounds.minY(), 300);
    EXPECT_TRUE(info->drawn);
    auto picture = ws::WindowServer::shared().windowPicturePath(*number);
    ASSERT_TRUE(picture);

    // Moved, it shows at its new place; ordered out and closed, it is gone.
    w->setFrameOrigin(WindowServerWindows::screenPoint({600, 500 + 100}));
    auto moved = screen();
    EXPECT_EQ(at(moved, 610, 510), kRed);
    EXPECT_EQ(at(moved, 310, 310), at(before, 310, 310));
    w->orderOut();
    EXPECT_EQ(at(screen(), 610, 510), at(before, 610, 510));
    w->orderFront();
    EXPECT_EQ(at(screen(), 610, 510), kRed);
    w->close();
    EXPECT_EQ(at(screen(), 610, 510), at(before, 610, 510));
    EXPECT_FALSE(ws::WindowServer::shared().windowExists(*number));
    EXPECT_FALSE(fs::exists(*picture)) << "a closed window's picture is removed";
}

TEST_F(ScreenWindows, OverlappingWindowsCompositeInLevelAndOrder) {
    auto red = swatch({300, 300, 200, 200}, Color::srgb(1, 0, 0));
    auto blue = swatch({400, 400, 200, 200}, Color::srgb(0, 0, 1));
    auto s = screen();
    EXPECT_EQ(at(s, 450, 450), kBlue) << "the later window is in front";
    EXPECT_EQ(at(s, 350, 350), kRed);
    red->orderFront();
    EXPECT_EQ(at(screen(), 450, 450), kRed) << "ordering the other front repaints the overlap";
    // A higher level wins whatever the order.
    blue->setLevel(level::floating);
    EXPECT_EQ(at(screen(), 450, 450), kBlue);
    red->orderFront();
    EXPECT_EQ(at(screen(), 450, 450), kBlue);
    // A window over the bar band shows in a band capture too.
    auto pop = swatch({100, 5, 80, 40}, Color::srgb(1, 0, 0), level::popUpMenu);
    link->flush();
    auto band = capture::renderDisplay(ws::WindowServer::shared().mainDisplayId(), Rect{0, 0, 400, 30}, 2);
    ASSERT_TRUE(band.value);
    EXPECT_EQ(band.value->pixels().at(2 * 120, 2 * 10), kRed);
    // A window capture shows that window alone.
    auto alone = capture::renderWindow(*link->serverNumber(red->windowNumber()), 2);
    ASSERT_TRUE(alone.value);
    EXPECT_EQ(alone.value->pixels().at(2 * 150, 2 * 150), kRed) << "the blue window over it is not in its capture";
}

// An app that is not in front showing or closing another window of its
// own (a hint's popover) changes nothing of how its windows stand among the
// front app's: a card shown over Finder's window stays over it.
TEST_F(ScreenWindows, AWindowThatComesOrGoesLeavesTheOthersWhereTheyStand) {
    auto& server = ws::WindowServer::shared();
    ASSERT_NE(server.frontmostApp()->pid, host::pid()) << "another app is in front";
    for (const auto& w : server.windows())
        if (w.ownerName == "Finder" && w.layer == 0) {
            ASSERT_TRUE(server.setSystemWindowFrame(w.number, {250, 250, 300, 300}));
        }
    auto card = swatch({300, 300, 200, 200}, Color::srgb(1, 0, 0));
    ASSERT_EQ(at(screen(), 350, 350), kRed) << "ordered front over Finder's window";
    auto hint = swatch({700, 100, 40, 40}, Color::srgb(0, 0, 1), level::popUpMenu);
    EXPECT_EQ(at(screen(), 350, 350), kRed) << "another window came";
    hint->orderOut();
    EXPECT_EQ(at(screen(), 350, 350), kRed) << "another window went";
    hint->close();
    card->close();
}

TEST_F(ScreenWindows, APanelAtTheStatusLevelShowsButAStatusItemsOwnWindowIsTheBars) {
    auto floating = swatch({300, 300, 200, 200}, Color::srgb(0, 0, 1), level::floating);
    auto toast = swatch({350, 350, 100, 50}, Color::srgb(1, 0, 0), level::status);
    auto item = StatusBar::system().statusItem(22, "screen.windows.item");
    EXPECT_EQ(at(screen(), 360, 360), kRed) << "the status-level panel is over the floating window";
    const auto number = link->serverNumber(toast->windowNumber());
    ASSERT_TRUE(number);
    bool listed = false;
    for (auto& w : ws::WindowServer::shared().windows()) {
        if (w.number == *number) listed = w.layer == level::status && w.onScreen;
        EXPECT_FALSE(w.ownerPid == host::pid() && w.layer == level::status && w.number != *number &&
                     w.bounds.width() <= 1)
            << "the item's window is published only as the bar's item";
    }
    EXPECT_TRUE(listed);
    EXPECT_FALSE(link->serverNumber(item->window()->windowNumber()));
    StatusBar::system().removeStatusItem(item);
}

TEST_F(ScreenWindows, AWindowThatDrewNothingIsAnOutlineWithItsTitle) {
    auto& server = ws::WindowServer::shared();
    ws::WindowPublication p;
    p.pid = host::pid();
    p.clientNumber = WindowServerWindows::newSurfaceNumber();
    p.bounds = {300, 300, 300, 120};
    p.title = "Not drawn yet";
    auto number = server.publishWindow(p);
    ASSERT_TRUE(number);
    auto r = capture::renderWindow(*number, 2);
    ASSERT_TRUE(r.value);
    auto px = r.value->pixels();
    // Transparent inside, apart from the dashed edge and the title's ink.
    EXPECT_EQ(px.alphaAt(40, 40), 0);
    int inked = 0;
    for (int y = 100; y < 140; ++y)
        for (int x = 200; x < 400; ++x) inked += px.alphaAt(x, y) > 0;
    EXPECT_GT(inked, 50) << "the title is written in the middle";
    int edge = 0;
    for (int x = 0; x < 600; ++x) edge += px.alphaAt(x, 0) > 0;
    EXPECT_GT(edge, 100);
    EXPECT_LT(edge, 600) << "the outline is dashed";
    server.closeWindow(*number);
}

TEST_F(ScreenWindows, AProcessThatDiesLeavesNoPictureBehind) {
    auto& server = ws::WindowServer::shared();
    SpawnOptions o;
    o.executable = "/bin/sleep";
    o.arguments = {"60"};
    o.out = o.err = Stream::Null;
    ChildProcess child(o);
    ASSERT_TRUE(child.started());
    ws::WindowServer::ProcessInfo info;
    info.pid = child.pid();
    info.name = "Sleeper";
    info.executablePath = "/bin/sleep";
    ASSERT_TRUE(server.registerProcess(info));
    ws::WindowPublication p;
    p.pid = child.pid();
    p.clientNumber = 1;
    p.bounds = {300, 300, 100, 100};
    auto number = server.publishWindow(p);
    ASSERT_TRUE(number);
    auto bmp = Bitmap::make({100, 100}, 2);
    {
        Context ctx(*bmp);
        ctx.setFillColor(Color::srgb(1, 0, 0));
        ctx.fillRect({0, 0, 100, 100});
    }
    ASSERT_TRUE(server.setWindowPicture(*number, *bmp->pngData()));
    const std::string picture = *server.windowPicturePath(*number);
    EXPECT_EQ(at(screen(), 350, 350), kRed);

    child.signalGroup(SIGKILL);
    child.wait();
    EXPECT_FALSE(server.windowExists(*number));
    EXPECT_NE(at(screen(), 350, 350), kRed);
    EXPECT_FALSE(fs::exists(picture)) << "the dead process's picture is swept";
}

// Pictures sent faster than the queue makes them: only the newest of a
// window is made and shown, and a withdrawal drops what waited before it.
TEST_F(ScreenWindows, ABusyQueueMakesOnlyTheNewestPictureOfAWindow) {
    const auto solid = [](Color c) {
        auto bmp = Bitmap::make({100, 100}, 2);
        Context ctx(*bmp);
        ctx.setFillColor(c);
        ctx.fillRect({0, 0, 100, 100});
        return bmp;
    };
    ws::WindowPublication p;
    p.pid = host::pid();
    p.bounds = {300, 300, 100, 100};
    p.layer = level::popUpMenu;
    p.clientNumber = WindowServerWindows::newSurfaceNumber();
    const uint64_t sent = link->picturesSent();

    // The queue is held inside the first send until the later ones are in.
    std::promise<void> release;
    auto held = release.get_future().share();
    link->publishSurface(p, solid(Color::srgb(0, 1, 0)), {}, [held](std::optional<uint32_t>) { held.wait(); });
    link->publishSurface(p, solid(Color::srgb(0, 0, 1)));
    link->publishSurface(p, solid(Color::srgb(1, 0, 0)));
    release.set_value();
    EXPECT_EQ(at(screen(), 350, 350), kRed);
    EXPECT_EQ(link->picturesSent(), sent + 1) << "the two older pictures were never made";

    // Sent, withdrawn and sent again while the queue is held: the window shows the last.
    std::promise<void> again;
    auto heldAgain = again.get_future().share();
    link->publishSurface(p, solid(Color::srgb(0, 1, 0)), {}, [heldAgain](std::optional<uint32_t>) { heldAgain.wait(); });
    link->withdrawSurface(p.clientNumber);
    link->publishSurface(p, solid(Color::srgb(0, 0, 1)));
    again.set_value();
    EXPECT_EQ(at(screen(), 350, 350), kBlue);
    link->withdrawSurface(p.clientNumber);
}

TEST_F(ScreenWindows, APersonsClicksAndScrollsReachTheWindowUnderThem) {
    auto back = swatch({300, 300, 200, 200}, Color::srgb(1, 0, 0));
    auto front = swatch({350, 350, 100, 100}, Color::srgb(0, 0, 1));
    link->flush();
    auto click = [](Point p) {
        for (auto type : {events::EventType::LeftMouseDown, events::EventType::LeftMouseUp})
            events::personEvent(events::Event::mouse(nullptr, type, p));
        MainLoop::runFor(0.01);
    };
    click({360, 370}); // over both: the front one gets it
    click({310, 320});
    ASSERT_EQ(swatchOf(front)->downs.size(), 1u);
    ASSERT_EQ(swatchOf(back)->downs.size(), 1u);
    // In each window's own coordinates (bottom-left origin).
    EXPECT_DOUBLE_EQ(swatchOf(front)->downs[0].x, 10);
    EXPECT_DOUBLE_EQ(swatchOf(front)->downs[0].y, 100 - 20);
    EXPECT_DOUBLE_EQ(swatchOf(back)->downs[0].x, 10);
    // The bar lies over a window under it; a click on the desktop reaches no window.
    click({800, 700});
    EXPECT_EQ(swatchOf(front)->downs.size() + swatchOf(back)->downs.size(), 2u);

    auto e = events::Event::scroll(nullptr, 3, 0);
    e.location = {320, 480};
    e.scrollPointDeltaY = 3;
    events::personEvent(e);
    MainLoop::runFor(0.01);
    EXPECT_DOUBLE_EQ(swatchOf(back)->scrolled, 3);
    EXPECT_DOUBLE_EQ(swatchOf(front)->scrolled, 0);
}

// A picture flying over a window (ignoring the mouse) lets a press through
// to the window under it, as soon as it says so and for as long as it does.
TEST_F(ScreenWindows, APressPassesThroughAWindowThatIgnoresTheMouse) {
    auto back = swatch({300, 300, 200, 200}, Color::srgb(1, 0, 0));
    auto over = swatch({350, 350, 100, 100}, Color::srgb(0, 0, 1), level::floating + 1);
    link->flush();
    auto click = [this](Point p) {
        for (auto type : {events::EventType::LeftMouseDown, events::EventType::LeftMouseUp})
            events::personEvent(events::Event::mouse(nullptr, type, p));
        MainLoop::runFor(0.01);
        link->flush();
    };
    click({360, 370});
    EXPECT_EQ(swatchOf(over)->downs.size(), 1u);
    over->setIgnoresMouseEvents(true);
    link->flush();
    click({360, 370});
    EXPECT_EQ(swatchOf(over)->downs.size(), 1u);
    ASSERT_EQ(swatchOf(back)->downs.size(), 1u);
    EXPECT_DOUBLE_EQ(swatchOf(back)->downs[0].x, 60);
    const auto front = ws::WindowServer::shared().frontWindowAt({360, 370});
    ASSERT_TRUE(front);
    EXPECT_EQ(front->number, link->serverNumber(back->windowNumber()).value_or(0));
    over->setIgnoresMouseEvents(false);
    link->flush();
    click({360, 370});
    EXPECT_EQ(swatchOf(over)->downs.size(), 2u);
    EXPECT_EQ(swatchOf(back)->downs.size(), 1u);
}

TEST_F(ScreenWindows, APersonsKeysGoToTheFrontAppsKeyWindowAndASecondClickCountsTwo) {
    auto other = swatch({100, 100, 100, 100}, Color::srgb(1, 0, 0));
    auto panel = Window::make({300, 300, 200, 150}, style::titled | style::closable);
    int cancelled = 0;
    panel->onCancel = [&](Window&) { ++cancelled; };
    panel->makeKeyAndOrderFront();
    Application::shared().activate(true);
    link->flush();
    auto& server = ws::WindowServer::shared();
    ASSERT_EQ(server.frontmostApp()->pid, host::pid()) << "the app came to the front";
    auto key = [](int code) {
        for (bool down : {true, false}) events::personEvent(events::Event::keyboard(nullptr, code, down));
        MainLoop::runFor(0.01);
    };
    key(0); // "a"
    EXPECT_EQ(cancelled, 0);
    key(53);
    EXPECT_EQ(cancelled, 1) << "Escape reached the key window";

    // With another app in front, the keys are its own.
    const auto apps = server.runningApps();
    auto finder = std::find_if(apps.begin(), apps.end(), [](const ws::AppInfo& a) { return a.bundleId == "com.apple.finder"; });
    ASSERT_NE(finder, apps.end());
    ASSERT_TRUE(server.activate(finder->pid));
    MainLoop::runFor(0.01);
    EXPECT_FALSE(Application::shared().isActive());
    key(53);
    EXPECT_EQ(cancelled, 1);

    // Two clicks at once are a double click.
    auto click = [](Point p, int n) {
        for (auto type : {events::EventType::LeftMouseDown, events::EventType::LeftMouseUp}) {
            auto e = events::Event::mouse(nullptr, type, p);
            e.clickState = n;
            events::personEvent(e);
        }
        MainLoop::runFor(0.01);
    };
    click({150, 150}, 1);
    click({150, 150}, 2);
    EXPECT_EQ(swatchOf(other)->clickCounts, (std::vector<int>{1, 2}));
}

// Records the pointer coming onto it and leaving it.
class HoverPad : public View {
public:
    explicit HoverPad(Rect frame) : View(frame) {
        addTrackingArea(Rect{{0, 0}, frame.size}, tracking::mouseEnteredAndExited);
    }
    void mouseEntered(const Event&) override { log.push_back("in"); }
    void mouseExited(const Event&) override { log.push_back("out"); }
    std::vector<std::string> log;
};

// The pointer leaving this app's window for the desktop or for another
// app's window is an exit, though only that other process gets the move.
TEST_F(ScreenWindows, ThePointerLeavingForTheDesktopOrAnotherAppsWindowIsAnExit) {
    auto& server = ws::WindowServer::shared();
    SpawnOptions o;
    o.executable = "/bin/sleep";
    o.arguments = {"60"};
    o.out = o.err = Stream::Null;
    ChildProcess child(o);
    ASSERT_TRUE(child.started());
    ws::WindowServer::ProcessInfo info;
    info.pid = child.pid();
    info.name = "Neighbour";
    info.executablePath = "/bin/sleep";
    ASSERT_TRUE(server.registerProcess(info));
    ws::WindowPublication other;
    other.pid = child.pid();
    other.clientNumber = 1;
    other.bounds = {600, 300, 200, 200};
    auto otherNumber = server.publishWindow(other);
    ASSERT_TRUE(otherNumber);

    const Point origin = WindowServerWindows::screenPoint({300, 500});
    auto w = Window::make({origin.x, origin.y, 200, 200}, style::borderless);
    auto pad = std::make_shared<HoverPad>(Rect{0, 0, 200, 200});
    w->contentView()->addSubview(pad);
    w->orderFront();
    link->flush();
    auto move = [](Point p) {
        events::personEvent(events::Event::mouse(nullptr, events::EventType::MouseMoved, p));
        MainLoop::runFor(0.01);
    };
    struct Step {
        const char* where;
        Point at;
        std::vector<std::string> log;
    };
    const Step steps[] = {
        {"onto the window", {400, 400}, {"in"}},
        {"within it", {420, 420}, {"in"}},
        {"onto the desktop", {400, 600}, {"in", "out"}},
        {"back", {400, 400}, {"in", "out", "in"}},
        {"onto the other app's window", {700, 400}, {"in", "out", "in", "out"}},
        {"across that window", {720, 420}, {"in", "out", "in", "out"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.where);
        move(s.at);
        EXPECT_EQ(pad->log, s.log);
    }
    w->close();
    server.closeWindow(*otherNumber);
}

// Records presses and releases; takes the activating press when told to.
class FirstMousePad : public View {
public:
    FirstMousePad(Rect frame, bool takes) : View(frame), takes(takes) {}
    bool acceptsFirstMouse(const Event&) const override { return takes; }
    bool mouseDown(const Event&) override {
        ++downs;
        return true;
    }
    bool mouseUp(const Event&) override {
        ++ups;
        return true;
    }
    bool takes;
    int downs = 0, ups = 0;
};
class TouchPad : public FirstMousePad {
public:
    using FirstMousePad::FirstMousePad;
};

// As on a Mac: the press on a titled window of an app that is not in front
// activates it and reaches the view only when the view accepts first mouse;
// a non-activating panel takes every press and leaves the app as it was.
TEST_F(ScreenWindows, APressIntoAnInactiveAppReachesOnlyAViewThatAcceptsFirstMouse) {
    struct Case {
        const char* name;
        unsigned style;
        bool panel;
        bool takes;
        int subtype;
        bool switchClass; // the view's class takes a finger's first press
        int downsAfterFirst;
        bool activates;
    };
    const Case cases[] = {
        {"titled, no first mouse", style::titled, false, false, 0, false, 0, true},
        {"titled, accepts first mouse", style::titled, false, true, 0, false, 1, true},
        {"non-activating panel", style::titled | style::nonactivatingPanel, true, false, 0, false, 1, false},
        {"borderless window", style::borderless, false, false, 0, false, 1, false},
        {"finger on a switched class", style::titled, false, false, 3, true, 1, true},
        {"pen on a switched class", style::titled, false, false, 1, true, 1, true},
        {"mouse on a switched class", style::titled, false, false, 0, true, 0, true},
    };
    auto& server = ws::WindowServer::shared();
    const auto apps = server.runningApps();
    auto finder = std::find_if(apps.begin(), apps.end(), [](const ws::AppInfo& a) { return a.bundleId == "com.apple.finder"; });
    ASSERT_NE(finder, apps.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Point origin = WindowServerWindows::screenPoint({300, 500});
        std::shared_ptr<Window> w = c.panel ? Panel::make({origin.x, origin.y, 200, 200}, c.style)
                                            : Window::make({origin.x, origin.y, 200, 200}, c.style);
        auto pad = std::make_shared<TouchPad>(Rect{0, 0, 200, 200}, c.takes);
        w->contentView()->addSubview(pad);
        w->setHidesOnDeactivate(false); // a panel's default
        w->orderFront();
        View::setAcceptsFirstMouseForTouch(typeid(TouchPad), c.switchClass);
        link->flush();
        ASSERT_TRUE(server.activate(finder->pid));
        MainLoop::runFor(0.01);
        ASSERT_FALSE(Application::shared().isActive());
        auto click = [&] {
            for (auto type : {events::EventType::LeftMouseDown, events::EventType::LeftMouseUp}) {
                auto e = events::Event::mouse(nullptr, type, {400, 420});
                e.subtype = c.subtype;
                events::personEvent(e);
            }
            MainLoop::runFor(0.01);
        };
        click();
        EXPECT_EQ(pad->downs, c.downsAfterFirst);
        EXPECT_EQ(pad->ups, c.downsAfterFirst) << "a press no view took has no release either";
        EXPECT_EQ(Application::shared().isActive(), c.activates);
        click(); // the app is in front now (or needs not be): a plain click
        EXPECT_EQ(pad->downs, c.downsAfterFirst + 1);
        EXPECT_EQ(pad->ups, c.downsAfterFirst + 1);
        View::setAcceptsFirstMouseForTouch(typeid(TouchPad), false);
        w->close();
    }
}

// A window movable by its background follows a person's drag that starts
// where no view takes the press; a drag from a button, or on a window
// without the setting, leaves the window where it was.
TEST_F(ScreenWindows, ADragOnTheBackgroundMovesOnlyAWindowMovableByIt) {
    struct Case {
        const char* name;
        bool movable;
        Point from; // global, top-left origin
        bool moves;
    };
    const Case cases[] = {
        {"background of a movable window", true, {500, 340}, true},
        {"button of a movable window", true, {370, 425}, false},
        {"background of a plain window", false, {500, 340}, false},
    };
    const Point by{120, 90};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Point origin = WindowServerWindows::screenPoint({300, 460});
        auto w = Window::make({origin.x, origin.y, 240, 160},
                              style::titled | style::closable | style::fullSizeContentView);
        // At (320, 410)-(420, 440) in global coordinates.
        auto button = std::make_shared<Button>(Rect{20, 20, 100, 30});
        button->setTitle("Continue");
        w->contentView()->addSubview(button);
        setMovableByWindowBackground(*w, c.movable);
        w->makeKeyAndOrderFront();
        Application::shared().activate(true); // so the press is not only an activating one
        link->flush();
        auto number = link->serverNumber(w->windowNumber());
        ASSERT_TRUE(number);
        auto boundsOf = [&] {
            for (auto& x : ws::WindowServer::shared().windows())
                if (x.number == *number) return x.bounds;
            return Rect{};
        };
        const Rect before = boundsOf();
        ASSERT_EQ(before, Rect(300, 300, 240, 160));
        const Rect frameBefore = w->frame();

        // As `simmac drag` moves a person's pointer: a press, eight steps, a release.
        auto mouse = [](events::EventType type, Point p) { events::personEvent(events::Event::mouse(nullptr, type, p)); };
        mouse(events::EventType::LeftMouseDown, c.from);
        for (int i = 1; i <= 8; ++i)
            mouse(events::EventType::LeftMouseDragged, {c.from.x + by.x * i / 8, c.from.y + by.y * i / 8});
        mouse(events::EventType::LeftMouseUp, {c.from.x + by.x, c.from.y + by.y});
        MainLoop::runFor(0.01);
        link->flush();

        const Point moved = c.moves ? by : Point{0, 0};
        EXPECT_EQ(boundsOf(), Rect(300 + moved.x, 300 + moved.y, 240, 160));
        // Screen coordinates grow upwards.
        EXPECT_EQ(w->frame(), Rect(frameBefore.minX() + moved.x, frameBefore.minY() - moved.y, 240, 160));

        // A later drag inside the window, no longer pressed, moves nothing.
        mouse(events::EventType::LeftMouseDragged, {c.from.x + by.x + 10, c.from.y + by.y + 10});
        MainLoop::runFor(0.01);
        EXPECT_EQ(w->frame().origin, Point(frameBefore.minX() + moved.x, frameBefore.minY() - moved.y));
        w->close();
        link->flush();
    }
}

// A person moves a titled window by its title bar and resizes a resizable
// one by its lower right corner; the top left corner stays, the size never
// goes under the window's minimum.
TEST_F(ScreenWindows, ATitleBarDragMovesAndACornerDragResizes) {
    struct Case {
        const char* name;
        unsigned style;
        Point from; // global, top-left origin; the window spans (300, 300)-(540, 488)
        Point by;
        Rect after; // global bounds
    };
    const unsigned plain = style::titled | style::closable;
    const Case cases[] = {
        {"title bar", plain, {420, 314}, {120, 90}, {420, 390, 240, 188}},
        {"corner of a resizable window", plain | style::resizable, {535, 483}, {120, 90}, {300, 300, 360, 278}},
        {"corner held under the minimum", plain | style::resizable, {535, 483}, {-200, -150}, {300, 300, 200, 120}},
        {"corner of a fixed window", plain, {535, 483}, {120, 90}, {300, 300, 240, 188}},
        {"close button", plain, {320, 314}, {120, 90}, {300, 300, 240, 188}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Point origin = WindowServerWindows::screenPoint({300, 488});
        auto w = Window::make({origin.x, origin.y, 240, 160}, c.style);
        w->setMinSize({200, 120});
        w->setReleasedWhenClosed(false);
        w->makeKeyAndOrderFront();
        Application::shared().activate(true);
        link->flush();
        auto number = link->serverNumber(w->windowNumber());
        ASSERT_TRUE(number);
        auto boundsOf = [&] {
            for (auto& x : ws::WindowServer::shared().windows())
                if (x.number == *number) return x.bounds;
            return Rect{};
        };
        ASSERT_EQ(boundsOf(), Rect(300, 300, 240, 188));
        auto mouse = [](events::EventType type, Point p) { events::personEvent(events::Event::mouse(nullptr, type, p)); };
        mouse(events::EventType::LeftMouseDown, c.from);
        for (int i = 1; i <= 8; ++i)
            mouse(events::EventType::LeftMouseDragged, {c.from.x + c.by.x * i / 8, c.from.y + c.by.y * i / 8});
        mouse(events::EventType::LeftMouseUp, {c.from.x + c.by.x, c.from.y + c.by.y});
        MainLoop::runFor(0.01);
        link->flush();
        EXPECT_EQ(boundsOf(), c.after);
        EXPECT_TRUE(w->isVisible());
        w->close();
        link->flush();
    }
}

// As on a Mac: a title bar dragged toward the menu bar stops under it, one
// dragged off a side keeps a grip on the screen, and a corner dragged past
// the visible frame stops at its edges.
TEST_F(ScreenWindows, ADraggedWindowStaysReachableAndNeverGrowsPastTheVisibleFrame) {
    const auto screen = Screen::primary();
    ASSERT_TRUE(screen);
    const double top = screen->frame().maxY();
    const Rect vis = screen->visibleFrame();
    const double barBottom = top - vis.maxY(), dockTop = top - vis.minY(); // global, top-left origin
    struct Case {
        const char* name;
        Point from, by;
        Rect after; // global bounds; the window spans (300, 300)-(540, 488)
    };
    const Case cases[] = {
        {"title bar up under the menu bar", {420, 314}, {0, -2000}, {300, barBottom, 240, 188}},
        {"title bar off the right side", {420, 314}, {3000, 0}, {vis.maxX() - 40, 300, 240, 188}},
        {"title bar off the left side", {420, 314}, {-3000, 0}, {vis.minX() + 40 - 240, 300, 240, 188}},
        {"title bar down past the Dock", {420, 314}, {0, 3000},
         {300, dockTop - Window::titleBarHeight, 240, 188}},
        {"corner past the visible frame", {535, 483}, {3000, 3000},
         {300, 300, vis.maxX() - 300, dockTop - 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Point origin = WindowServerWindows::screenPoint({300, 488});
        auto w = Window::make({origin.x, origin.y, 240, 160}, style::titled | style::closable | style::resizable);
        w->setReleasedWhenClosed(false);
        w->makeKeyAndOrderFront();
        Application::shared().activate(true);
        link->flush();
        auto number = link->serverNumber(w->windowNumber());
        ASSERT_TRUE(number);
        auto boundsOf = [&] {
            for (auto& x : ws::WindowServer::shared().windows())
                if (x.number == *number) return x.bounds;
            return Rect{};
        };
        ASSERT_EQ(boundsOf(), Rect(300, 300, 240, 188));
        auto mouse = [](events::EventType type, Point p) { events::personEvent(events::Event::mouse(nullptr, type, p)); };
        mouse(events::EventType::LeftMouseDown, c.from);
        for (int i = 1; i <= 8; ++i)
            mouse(events::EventType::LeftMouseDragged, {c.from.x + c.by.x * i / 8, c.from.y + c.by.y * i / 8});
        mouse(events::EventType::LeftMouseUp, {c.from.x + c.by.x, c.from.y + c.by.y});
        MainLoop::runFor(0.01);
        link->flush();
        EXPECT_EQ(boundsOf(), c.after);
        w->close();
        link->flush();
    }
}

// Typed text reaches the focused field as the characters each press
// carries: capitals, typographic quotes and emoji, not only a key's own.
TEST_F(ScreenWindows, TypedCharactersReachTheKeyWindowsFocusedField) {
    auto window = Window::make({300, 300, 240, 80}, style::titled | style::closable);
    auto field = TextField::field("", "Subject");
    field->setFrame({20, 20, 200, 24});
    window->contentView()->addSubview(field);
    window->makeKeyAndOrderFront();
    window->makeFirstResponder(field.get());
    Application::shared().activate(true);
    link->flush();
    auto press = [](int code, std::string characters, uint64_t flags) {
        for (bool down : {true, false}) {
            auto e = events::Event::keyboard(nullptr, code, down);
            e.characters = characters;
            e.flags = flags;
            events::personEvent(e);
        }
        MainLoop::runFor(0.01);
    };
    press(6, "Z", events::kFlagShift);
    press(0, "’", 0);
    press(0, "👍🏽", 0);
    press(0, "", 0); // no characters: the key's own
    EXPECT_EQ(field->text(), "Z’👍🏽a");
}

// A text's link: published as a control of its own at its run, named by
// its text, its value the address.
class LinkedText : public View, public TextLinkSource {
public:
    using View::View;
    std::vector<Link> textLinks() const override {
        return {{"Quit and Reopen", "qv-wizard://quit-and-reopen", {40, 20, 60, 16}}, {"", "https://example.com", {}}};
    }
};

TEST_F(ScreenWindows, ALinkInsideATextIsPublishedAtItsRun) {
    auto window = Window::make({300, 300, 200, 120}, style::borderless);
    auto text = std::make_shared<LinkedText>(Rect{0, 0, 200, 120});
    window->contentView()->addSubview(text);
    window->orderFront();
    link->flush();
    const auto number = link->serverNumber(window->windowNumber());
    ASSERT_TRUE(number);
    const auto controls = fs::readFile(fs::join(fs::simmacRoot(), "art/window-" + std::to_string(*number) + ".controls"));
    ASSERT_TRUE(controls);
    const std::string line = "link\tQuit and Reopen\tqv-wizard://quit-and-reopen\t1\t0\t370.0\t";
    EXPECT_NE(controls->find(line), std::string::npos) << *controls;
    EXPECT_EQ(controls->find("example.com"), std::string::npos) << "a link without text is not published";
}

// The line of a published control of that kind and name, empty when none.
std::string controlLine(const std::string& controls, const std::string& kind, const std::string& name) {
    std::istringstream in(controls);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(kind + "\t" + name + "\t", 0) == 0) return line;
    return {};
}

// `simmac press` first asks for the controls as they are: the answer comes
// once what changed before the request is written. A chosen one of a set
// (a radio button) reads "selected".
TEST_F(ScreenWindows, AControlsRequestIsAnsweredOnceTheControlsAsTheyAreAreWritten) {
    auto window = Window::make({300, 300, 200, 120}, style::borderless);
    auto send = Button::push("Send", [](Control&) {});
    send->setFrame({10, 10, 80, 24});
    window->contentView()->addSubview(send);
    for (const char* name : {"Idea", "Bug"}) {
        auto card = Button::push(name, [](Control&) {});
        card->setButtonType(ButtonType::Radio);
        card->setState(std::string(name) == "Bug" ? ControlState::On : ControlState::Off);
        card->setFrame({std::string(name) == "Bug" ? 100.0 : 10.0, 60, 80, 24});
        window->contentView()->addSubview(card);
    }
    window->orderFront();
    link->flush();
    const auto number = link->serverNumber(window->windowNumber());
    ASSERT_TRUE(number);
    const std::string path = fs::join(fs::simmacRoot(), "art/window-" + std::to_string(*number) + ".controls");
    const auto before = fs::readFile(path);
    ASSERT_TRUE(before);
    EXPECT_NE(controlLine(*before, "button", "Bug").find("\tselected\t"), std::string::npos) << *before;
    EXPECT_EQ(controlLine(*before, "button", "Idea").find("selected"), std::string::npos) << *before;

    // Laid out again by the input before the request; nothing published yet.
    send->setFrame({10, 90, 80, 24});
    send->setNeedsDisplay();
    auto& center = DistributedNotificationCenter::defaultCenter();
    bool answered = false;
    const std::string token = "controls-" + std::to_string(host::pid());
    auto observer = center.addObserver(notices::controlsReplyWire, token, [&](const Notification&) { answered = true; });
    ASSERT_TRUE(center.post(notices::controlsWire, token, {{"pid", int64_t(host::pid())}}));
    for (orvtest::Patience patience; !answered && patience.left();) MainLoop::runFor(0.01);
    center.removeObserver(observer);
    ASSERT_TRUE(answered) << "no answer to the request";
    const auto after = fs::readFile(path);
    ASSERT_TRUE(after);
    EXPECT_FALSE(controlLine(*after, "button", "Send").empty()) << *after;
    EXPECT_NE(controlLine(*after, "button", "Send"), controlLine(*before, "button", "Send")) << "the old place";
}

// A text a view draws itself is read as a text; one hidden from a screen
// reader is not.
class DrawnText : public View {
public:
    DrawnText(Rect frame, std::string text) : View(frame), text_(std::move(text)) {}
    std::string accessibilityRole() const override { return "AXStaticText"; }
    std::string accessibilityValue() const override { return text_; }

private:
    std::string text_;
};

TEST_F(ScreenWindows, ATextAViewDrawsItselfIsPublishedAsAText) {
    auto window = Window::make({300, 300, 200, 120}, style::borderless);
    window->contentView()->addSubview(std::make_shared<DrawnText>(Rect{0, 60, 200, 20}, "Step 1 of 3"));
    auto hidden = std::make_shared<DrawnText>(Rect{0, 20, 200, 20}, "Decoration");
    hidden->setAccessibilityHidden(true);
    window->contentView()->addSubview(hidden);
    window->orderFront();
    link->flush();
    const auto number = link->serverNumber(window->windowNumber());
    ASSERT_TRUE(number);
    const auto controls = fs::readFile(fs::join(fs::simmacRoot(), "art/window-" + std::to_string(*number) + ".controls"));
    ASSERT_TRUE(controls);
    EXPECT_NE(controls->find("text\tStep 1 of 3\t\t1\t0\t400.0\t"), std::string::npos) << *controls;
    EXPECT_EQ(controls->find("Decoration"), std::string::npos) << *controls;
}

// A choice drawn by views of their own: the group with its chosen title,
// then each choice, the chosen one marked, so `simmac press` finds them.
class DrawnChoice : public View {
public:
    DrawnChoice(Rect frame, std::string role, std::string value) : View(frame), value_(std::move(value)) {
        setAccessibilityRole(std::move(role));
    }
    std::string accessibilityValue() const override { return value_; }

private:
    std::string value_;
};

TEST_F(ScreenWindows, ChoicesAViewDrawsItselfArePublishedAsRadios) {
    auto window = Window::make({300, 300, 200, 120}, style::borderless);
    auto group = std::make_shared<DrawnChoice>(Rect{0, 40, 200, 40}, "AXRadioGroup", "Dock only");
    group->setAccessibilityLabel("Show in");
    auto first = std::make_shared<DrawnChoice>(Rect{0, 0, 100, 40}, "AXRadioButton", "0");
    first->setAccessibilityLabel("Menu bar");
    auto second = std::make_shared<DrawnChoice>(Rect{100, 0, 100, 40}, "AXRadioButton", "1");
    second->setAccessibilityLabel("Dock only");
    group->addSubview(first);
    group->addSubview(second);
    window->contentView()->addSubview(group);
    window->orderFront();
    link->flush();
    const auto number = link->serverNumber(window->windowNumber());
    ASSERT_TRUE(number);
    const auto controls = fs::readFile(fs::join(fs::simmacRoot(), "art/window-" + std::to_string(*number) + ".controls"));
    ASSERT_TRUE(controls);
    EXPECT_NE(controls->find("radio group\tShow in\tDock only\t1\t0\t"), std::string::npos) << *controls;
    EXPECT_NE(controls->find("radio\tMenu bar\t\t1\t0\t"), std::string::npos) << *controls;
    EXPECT_NE(controls->find("radio\tDock only\tselected\t1\t0\t"), std::string::npos) << *controls;
}

// A view that draws itself and acts on a press (a board's tile) lists as a
// button by its label, so a screen reader and `simmac press` reach it.
TEST_F(ScreenWindows, AButtonAViewDrawsItselfIsPublishedByItsLabel) {
    auto window = Window::make({300, 300, 200, 120}, style::borderless);
    auto tile = std::make_shared<DrawnChoice>(Rect{10, 10, 34, 30}, "AXButton", "");
    tile->setAccessibilityLabel("Stats: CPU 12% MEM 61%");
    window->contentView()->addSubview(tile);
    window->orderFront();
    link->flush();
    const auto number = link->serverNumber(window->windowNumber());
    ASSERT_TRUE(number);
    const auto controls = fs::readFile(fs::join(fs::simmacRoot(), "art/window-" + std::to_string(*number) + ".controls"));
    ASSERT_TRUE(controls);
    EXPECT_NE(controls->find("button\tStats: CPU 12% MEM 61%\t\t1\t0\t"), std::string::npos) << *controls;
}

// A menu a view draws itself: its rows go out with the window's controls,
// and a person's pick or dismissal by name comes back to the view.
class DrawnMenu : public View, public MenuEntrySource {
public:
    using View::View;
    std::vector<Row> menuRows() const override { return {{"Fermata", true, 1}, {"-", true, 0}, {"Dim", false, 0}}; }
    bool pickMenuRow(const std::string& title) override {
        picked.push_back(title);
        return true;
    }
    void dismissMenu() override { ++dismissed; }
    std::vector<std::string> picked;
    int dismissed = 0;
};

TEST_F(ScreenWindows, ADrawnMenusRowsArePublishedAndAPickByNameReachesIt) {
    auto window = Window::make({300, 300, 200, 120}, style::borderless);
    auto menu = std::make_shared<DrawnMenu>(Rect{0, 0, 200, 120});
    window->contentView()->addSubview(menu);
    window->orderFront();
    link->flush();
    const auto number = link->serverNumber(window->windowNumber());
    ASSERT_TRUE(number);
    const auto controls = fs::readFile(fs::join(fs::simmacRoot(), "art/window-" + std::to_string(*number) + ".controls"));
    ASSERT_TRUE(controls);
    EXPECT_NE(controls->find("menu item\tFermata\t1\t1\t"), std::string::npos) << *controls;
    EXPECT_NE(controls->find("menu item\t-\t0\t1\t"), std::string::npos) << *controls;
    EXPECT_NE(controls->find("menu item\tDim\t0\t0\t"), std::string::npos) << *controls;

    auto& center = DistributedNotificationCenter::defaultCenter();
    const int64_t client = window->windowNumber();
    (void)center.post(notices::windowMenuWire, std::nullopt,
                      {{"pid", int64_t(host::pid() + 1)}, {"client", client}, {"title", std::string("Fermata")}});
    (void)center.post(notices::windowMenuWire, std::nullopt,
                      {{"pid", int64_t(host::pid())}, {"client", client}, {"title", std::string("Fermata")}});
    (void)center.post(notices::windowMenuWire, std::nullopt,
                      {{"pid", int64_t(host::pid())}, {"client", client}, {"dismiss", int64_t(1)}});
    // The notices cross the socket folder: polled for, with a generous limit.
    for (int i = 0; i < 3000 && !menu->dismissed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        MainLoop::runFor(0.01);
    }
    EXPECT_EQ(menu->picked, (std::vector<std::string>{"Fermata"})) << "only the pick meant for this process";
    EXPECT_EQ(menu->dismissed, 1);
}

// A display change moves the global frame of every window: each is shown
// again where it now lies.
TEST_F(ScreenWindows, ADisplayChangePublishesTheWindowsAgainAtTheirNewPlace) {
    auto w = swatch({100, 200, 120, 80}, Color::srgb(0.9, 0.1, 0.1));
    link->flush();
    auto number = link->serverNumber(w->windowNumber());
    ASSERT_TRUE(number);
    auto boundsOf = [&] {
        for (auto& x : ws::WindowServer::shared().windows())
            if (x.number == *number) return x.bounds;
        return Rect{};
    };
    EXPECT_EQ(boundsOf(), Rect(100, 200, 120, 80));
    const Rect screenFrame = w->frame();
    // The desk preset puts a 1080-point display at the origin: the same screen
    // frame now lies 98 points lower in global coordinates.
    ASSERT_TRUE(ws::WindowServer::shared().applyPreset("desk"));
    MainLoop::runFor(0.5);
    link->flush();
    EXPECT_EQ(w->frame(), screenFrame);
    EXPECT_EQ(boundsOf(), Rect(100, 200 + 1080 - 982, 120, 80));
    EXPECT_EQ(WindowServerWindows::globalRect(screenFrame), boundsOf());
}

// The app's screens are the simulated Mac's displays, primary first, and
// follow a display's new frame: a window centred there stays on it.
TEST_F(ScreenWindows, TheScreensAreTheDisplaysAndAWindowCentresOnASmallerOne) {
    auto& server = ws::WindowServer::shared();
    ASSERT_TRUE(server.applyPreset("desk"));
    const auto displays = server.screens();
    const auto list = Screen::screens();
    ASSERT_EQ(list.size(), displays.size());
    ASSERT_GE(list.size(), 2u);
    const auto primary = std::find_if(displays.begin(), displays.end(), [](const ws::ScreenInfo& i) { return i.primary; });
    ASSERT_NE(primary, displays.end());
    EXPECT_EQ(list.front().displayId(), primary->id);
    EXPECT_EQ(list.front().frame(), primary->frame);
    EXPECT_EQ(list.front().visibleFrame(), primary->visibleFrame);

    const uint32_t main = server.mainDisplayId();
    ASSERT_TRUE(server.setDisplayFrame(main, Rect(0, 0, 1024, 640)));
    auto screen = Screen::main();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->frame(), Rect(0, 0, 1024, 640));
    const Rect visible = screen->visibleFrame();
    EXPECT_LT(visible.height(), 640) << "the bar and the Dock are off the visible frame";

    auto w = Window::make({0, 0, 600, 400}, style::titled | style::closable);
    w->center();
    const Rect f = w->frame();
    EXPECT_GE(f.minX(), visible.minX());
    EXPECT_LE(f.maxX(), visible.maxX());
    EXPECT_GE(f.minY(), visible.minY());
    EXPECT_LE(f.maxY(), visible.maxY());
    EXPECT_NEAR(f.midX(), visible.midX(), 1);
    w->close();
}

TEST_F(ScreenWindows, TheAboutPanelShowsOnTheScreen) {
    auto before = screen();
    auto panel = orderFrontStandardAboutPanel({});
    ASSERT_TRUE(panel && panel->isVisible());
    auto s = screen();
    auto number = link->serverNumber(panel->windowNumber());
    ASSERT_TRUE(number);
    const Rect g = WindowServerWindows::globalRect(panel->frame());
    int changed = 0;
    for (double y = g.minY() + 4; y < g.maxY() - 4; y += 7)
        for (double x = g.minX() + 4; x < g.maxX() - 4; x += 7) changed += at(s, x, y) != at(before, x, y);
    EXPECT_GT(changed, 50) << "the panel's own content is drawn at its frame";
    auto alone = capture::renderWindow(*number, 2);
    ASSERT_TRUE(alone.value);
    auto expected = panel->renderBitmap(2);
    ASSERT_TRUE(expected);
    EXPECT_EQ(alone.value->pixels(), expected->pixels()) << "a window capture is its real content";
    panel->close();
}

// A menu shows where the app asks (its top-left corner at the point), not
// under the pointer; asked for over the bar, it hangs just below the bar.
TEST_F(ScreenWindows, AMenuShowsAtTheAskedPointKeptOnTheScreen) {
    MenuBridge::install();
    auto menu = std::make_shared<Menu>("Logo");
    menu->addItem("Quit Orvelline", [](MenuItem&) {});
    auto& server = ws::WindowServer::shared();
    server.warpPointer({700, 12});
    const double top = Screen::main()->frame().maxY(); // window coordinates of the screen's top
    const auto bar = server.bar();
    struct Case {
        Point asked;      // window coordinates
        Point topLeft;    // global coordinates of the menu window
    };
    const std::vector<Case> cases = {
        {{200, top - 100}, {200, 100}},
        {{300, top + 4}, {300, bar.top + bar.height}},
    };
    for (const auto& c : cases) {
        Rect bounds;
        MainLoop::postAfter(0.2, [&] {
            link->flush(); // the menu's window is published on the link's queue
            for (auto& w : server.windows())
                if (w.kind == "menu" && w.ownerPid == host::pid()) {
                    bounds = w.bounds;
                    server.closeWindow(w.number); // dismissed, as by `simmac menu close`
                }
        });
        menu->popUp(nullptr, c.asked, nullptr);
        EXPECT_EQ(bounds.origin, c.topLeft) << c.asked.x << "," << c.asked.y;
    }
}

// A menu tracked inside a main-queue block closes as soon as the process is
// asked to end: nothing is picked, its window leaves the screen, and the
// block queued behind it runs.
TEST_F(ScreenWindows, AnOpenMenuClosesWhenTheProcessIsAskedToEnd) {
    MenuBridge::install();
    auto menu = std::make_shared<Menu>("Logo");
    bool picked = false;
    menu->addItem("Quit Orvelline", [&picked](MenuItem&) { picked = true; });
    auto& server = ws::WindowServer::shared();
    const auto menusShown = [&] {
        link->flush();
        int n = 0;
        for (auto& w : server.windows()) n += w.kind == "menu" && w.ownerPid == host::pid();
        return n;
    };
    std::vector<std::string> order;
    MainLoop::post([&] {
        MainLoop::post([&] { order.push_back("queued block"); });
        MainLoop::schedule(0.2, false, [&] {
            order.push_back("menus shown: " + std::to_string(menusShown()));
            std::thread(MainLoop::requestExit).join();
        }, TimerModes::Common);
        menu->popUp(nullptr, {0, 0}, nullptr);
        order.push_back("menu closed");
    });
    Clock::advance(600);
    EXPECT_EQ(order, (std::vector<std::string>{"menus shown: 1", "menu closed", "queued block"}));
    EXPECT_FALSE(picked);
    EXPECT_EQ(menusShown(), 0);
}

// The rows of an open menu are the menu's own drawing on the screen, and a
// click on a row picks it.
TEST_F(ScreenWindows, AnOpenMenusRowsAreLegibleAndAClickPicksOne) {
    MenuBridge::install();
    auto menu = std::make_shared<Menu>("Logo");
    std::string picked;
    auto note = [&picked](MenuItem& i) { picked = i.title; };
    menu->addItem("Open Board", note);
    menu->addItem(MenuItem::separator());
    menu->addItem("Settings…", note);
    menu->addItem("Quit Orvelline", note);
    auto& server = ws::WindowServer::shared();
    server.warpPointer({700, 12});
    PixelData shot, reference;
    Rect bounds;
    // While the menu is up: capture it, then click its third row.
    MainLoop::postAfter(0.2, [&] {
        link->flush();
        for (auto& w : server.windows())
            if (w.kind == "menu" && w.ownerPid == host::pid()) bounds = w.bounds;
        shot = screen();
        reference = menu->renderBitmap(2)->pixels();
        events::personEvent(events::Event::mouse(nullptr, events::EventType::LeftMouseDown,
                                                 {bounds.minX() + 30, bounds.minY() + 4 + 22 + 11 + 11}));
        events::personEvent(events::Event::mouse(nullptr, events::EventType::LeftMouseUp,
                                                 {bounds.minX() + 30, bounds.minY() + 4 + 22 + 11 + 11}));
    });
    menu->popUp(nullptr, {0, 0}, nullptr);
    ASSERT_GT(bounds.width(), 0);
    EXPECT_EQ(picked, "Settings…");
    // The composite matches the menu's own rendering, pixel for pixel within a small tolerance.
    int off = 0, total = 0;
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x) {
            auto r = reference.at(x, y);
            if (r[3] < 255) continue; // the rounded corners blend with the desktop
            auto s = shot.at(int(bounds.minX() * 2) + x, int(bounds.minY() * 2) + y);
            ++total;
            int d = 0;
            for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(s[c]) - int(r[c])));
            off += d > 8;
        }
    EXPECT_GT(total, 1000);
    EXPECT_LT(off, total / 100) << off << " of " << total << " pixels differ";
    // Dark rows exist: the titles are drawn, not a blank box.
    int ink = 0;
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x) ink += reference.at(x, y)[0] < 100 && reference.at(x, y)[3] == 255;
    EXPECT_GT(ink, 100);
}

// A row that opens a submenu shows the submenu as a menu of its own, whose
// rows are published and picked like any menu's.
TEST_F(ScreenWindows, ASubmenuRowOpensTheSubmenuAsItsOwnMenu) {
    MenuBridge::install();
    auto menu = std::make_shared<Menu>("Logo");
    auto rules = std::make_shared<Menu>("Rules");
    std::string picked;
    rules->addItem("Hide the clock", [&picked](MenuItem& i) { picked = i.title; });
    auto row = MenuItem::make("Rules");
    row->setSubmenu(rules);
    menu->addItem(row);
    menu->addItem("Quit", [&picked](MenuItem& i) { picked = i.title; });
    auto& server = ws::WindowServer::shared();
    std::vector<std::vector<std::string>> seen; // the rows of each menu window, in order
    std::function<void()> step = [&] {
        for (auto& w : server.windows()) {
            if (w.kind != "menu" || w.ownerPid != host::pid()) continue;
            auto entries = MenuBridge::entries(w.number);
            if (!entries) continue;
            std::vector<std::string> titles;
            for (auto& e : *entries) titles.push_back(e.title);
            if (!seen.empty() && seen.back() == titles) continue;
            seen.push_back(titles);
            MenuBridge::pick(w.number, seen.size() == 1 ? "Rules" : "Hide the clock");
        }
        if (seen.size() < 2) MainLoop::postAfter(0.05, step);
    };
    MainLoop::postAfter(0.05, step);
    menu->popUp(nullptr, {0, 0}, nullptr);
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{"Rules", "Quit"}, {"Hide the clock"}}));
    EXPECT_EQ(picked, "Hide the clock");
    EXPECT_EQ(MenuTracking::last()->outcome, "picked Rules > Hide the clock");
}


// The window server lists the app by the policy it has; a person bringing it
// to the front (the Dock, Command-Tab) makes it active; the system's reopen
// reaches it on its main thread.
TEST_F(ScreenWindows, ThePolicyActivationAndReopenFollowTheWindowServer) {
    auto& server = ws::WindowServer::shared();
    auto& app = Application::shared();
    app.setActivationPolicy(ActivationPolicy::Accessory);
    EXPECT_EQ(server.app(host::pid())->policy, ws::Policy::Accessory);
    app.setActivationPolicy(ActivationPolicy::Regular);
    EXPECT_EQ(server.app(host::pid())->policy, ws::Policy::Regular);

    int becameActive = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        note::appDidBecomeActive, Delivery::PostingThread, [&](const Notification&) { ++becameActive; });
    ASSERT_FALSE(app.isActive());
    ASSERT_TRUE(server.activate(host::pid()));
    MainLoop::runFor(0.01);
    EXPECT_TRUE(app.isActive());
    EXPECT_EQ(becameActive, 1);
    NotificationCenter::defaultCenter().removeObserver(token);

    std::vector<bool> reopens;
    app.shouldHandleReopen = [&](bool visible) {
        reopens.push_back(visible);
        return true;
    };
    auto& center = DistributedNotificationCenter::defaultCenter();
    (void)center.post(notices::reopenWire, std::nullopt, {{"pid", int64_t(host::pid() + 1)}});
    (void)center.post(notices::reopenWire, std::nullopt, {{"pid", int64_t(host::pid())}});
    // The notice crosses the socket folder: polled for, with a generous limit.
    for (int i = 0; i < 3000 && reopens.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        MainLoop::runFor(0.01);
    }
    EXPECT_EQ(reopens, (std::vector<bool>{false})) << "only its own, with no window showing";
    app.shouldHandleReopen = nullptr;
}

TEST_F(ScreenWindows, TheMainMenuReachesTheBarAndAPersonLooksIntoItAndPicksThroughIt) {
    auto& server = ws::WindowServer::shared();
    auto& app = Application::shared();
    std::vector<std::string> ran;
    auto appMenu = Menu::make("Orvelline");
    appMenu->addItem("About Orvelline", [&](MenuItem& i) { ran.push_back(i.title); });
    appMenu->addSeparator();
    auto showIn = appMenu->addItem("Show In");
    auto choices = Menu::make("Show In");
    choices->addItem("Menu bar", [&](MenuItem& i) { ran.push_back(i.title); });
    choices->addItem("Dock only", [&](MenuItem& i) { ran.push_back(i.title); });
    // Its check mark is set as the submenu opens.
    choices->needsUpdate = [](Menu& m) { m.item(0)->state = ControlState::On; };
    showIn->setSubmenu(choices);
    appMenu->addItem("Hidden one", [&](MenuItem& i) { ran.push_back(i.title); })->hidden = true;
    auto edit = Menu::make("Edit");
    auto copy = MenuItem::make("Copy");
    copy->actionName = "copy:"; // nothing performs it here
    edit->addItem(copy);
    auto main = Menu::make();
    for (const auto& sub : {appMenu, edit}) main->addItem(MenuItem::make(""))->setSubmenu(sub);
    app.setMainMenu(main);
    MainLoop::runFor(0.01);
    link->flush();

    // The bar shows the app's name, then its own menus, while it is in front.
    ASSERT_TRUE(server.activate(host::pid()));
    auto front = server.frontmostApp();
    ASSERT_TRUE(front);
    EXPECT_EQ(ws::barMenuTitles(front->name, front->mainMenu), (std::vector<std::string>{"Orvelline", "Edit"}));
    const auto published = MenuBridge::encodeEntries(front->mainMenu);
    EXPECT_EQ(published, "0\te\t0\tOrvelline\n1\te\t0\tAbout Orvelline\n1\ts\t0\t\n1\te\t0\tShow In\n"
                         "2\te\t1\tMenu bar\n2\te\t0\tDock only\n0\te\t0\tEdit\n1\td\t0\tCopy\n");
    EXPECT_EQ(MenuBridge::encodeEntries(MenuBridge::decodeEntries(published)), published);

    // A row added later reaches the window server too.
    edit->addItem("Paste Twice", [&](MenuItem& i) { ran.push_back(i.title); });
    MainLoop::runFor(0.01);
    link->flush();
    EXPECT_EQ(server.app(host::pid())->mainMenu.back().title, "Paste Twice");

    // A person's look and picks cross the socket folder and are answered to the asker.
    auto& center = DistributedNotificationCenter::defaultCenter();
    struct Answer {
        bool came = false;
        std::optional<std::string> entries, error;
    };
    auto ask = [&](std::optional<std::string> pick) {
        auto answer = std::make_shared<Answer>();
        auto token = center.addObserver(notices::mainMenuReplyWire, std::string("t1"), [answer](const Notification& n) {
            answer->came = true;
            answer->entries = n.stringValue("entries");
            answer->error = n.stringValue("error");
        });
        UserInfo info{{"pid", int64_t(host::pid())}};
        if (pick) info["pick"] = *pick;
        (void)center.post(notices::mainMenuWire, std::string("t1"), info);
        for (int i = 0; i < 3000 && !answer->came; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            MainLoop::runFor(0.01);
        }
        center.removeObserver(token);
        MainLoop::runFor(0.01); // the chosen item runs after the answer
        return *answer;
    };
    auto look = ask(std::nullopt);
    ASSERT_TRUE(look.came);
    ASSERT_TRUE(look.entries);
    EXPECT_NE(look.entries->find("Paste Twice"), std::string::npos);
    struct Case {
        std::string path;
        std::optional<std::string> error;
        std::vector<std::string> ran;
    } cases[] = {
        {"Orvelline\x1fShow In\x1f" "Dock only", std::nullopt, {"Dock only"}},
        {"Edit\x1f" "Copy", "\"Copy\" is disabled", {}},
        {"View\x1f" "Copy", "the main menu has no menu \"View\"", {}},
        {"Orvelline\x1fHidden one", "no item \"Hidden one\" in \"Orvelline\"", {}},
        {"Orvelline\x1fShow In", "\"Show In\" opens a menu; name an item in it", {}},
        {"Orvelline\x1f" "About Orvelline\x1fMore", "\"About Orvelline\" has no submenu", {}},
    };
    for (const auto& c : cases) {
        ran.clear();
        const auto answer = ask(c.path);
        ASSERT_TRUE(answer.came) << c.path;
        EXPECT_EQ(answer.error, c.error) << c.path;
        EXPECT_EQ(ran, c.ran) << c.path;
    }
    app.setMainMenu(nullptr);
}

TEST_F(ScreenWindows, AnOpenMenusRowsCarryTheirCheckStateAndOlderRowsStillRead) {
    fs::makeDirs(fs::dirName(MenuBridge::entriesPath(7)), 0700);
    ASSERT_TRUE(fs::writeAtomic(MenuBridge::entriesPath(7),
                                "Menu bar\t1\t1\nDock only\t0\t0\nMixed\t1\t-1\nOld row\t1\nTab\there\t1\t0\n-\t1\t0\n"));
    const auto rows = MenuBridge::entries(7);
    ASSERT_TRUE(rows);
    std::vector<std::string> shown;
    for (const auto& r : *rows) shown.push_back(r.title + "|" + (r.enabled ? "e" : "d") + "|" + std::to_string(r.state));
    EXPECT_EQ(shown, (std::vector<std::string>{"Menu bar|e|1", "Dock only|d|0", "Mixed|e|-1", "Old row|e|0",
                                               "Tab\there|e|0", "-|e|0"}));
}

// Starts a drag of a file once the pointer moves, copying allowed.
class FileSource : public View {
public:
    FileSource(Rect frame, std::string path) : View(frame), path(std::move(path)) {}
    struct Ends : DraggingSource {
        DragOperation sourceOperationMask(const DraggingSession&) override { return dragOperation::copy; }
        void draggingSessionEnded(DraggingSession&, Point, DragOperation op) override { ops.push_back(op); }
        std::vector<DragOperation> ops;
    };
    bool mouseDragged(const Event& e) override {
        if (DraggingSession::current()) return true;
        DraggingItem item;
        item.item.setString(fileURLOfPath(path), fileURLType);
        item.frame = bounds();
        DraggingSession::begin(*this, {item}, e, ends);
        return true;
    }
    std::string path;
    std::shared_ptr<Ends> ends = std::make_shared<Ends>();
};

// A file dropped where another app's window (System Settings) lies over the
// app's own window goes to that app; over the app's own window in front, it
// stays in the app.
TEST_F(ScreenWindows, ADropGoesToTheWindowInFrontAtThePoint) {
    auto& server = ws::WindowServer::shared();
    const std::string bundle = fs::join(fs::home(), "Applications/Dropped.app");
    ASSERT_TRUE(fs::makeDirs(bundle + "/Contents/MacOS", 0755));
    ASSERT_TRUE(bool(fs::writeAtomic(bundle + "/Contents/Info.plist",
                                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                     "<key>CFBundleIdentifier</key><string>com.example.dropped</string>"
                                     "<key>CFBundleName</key><string>Dropped</string></dict></plist>\n",
                                     0644)));
    ASSERT_TRUE(bool(fs::writeAtomic(bundle + "/Contents/MacOS/Dropped", "#!/bin/sh\nexit 0\n", 0755)));

    const Rect global{0, 60, 1200, 760};
    auto w = swatch(global, Color::whiteColor());
    auto source = std::make_shared<FileSource>(Rect{10, 10, 40, 40}, bundle);
    w->contentView()->addSubview(source);
    link->flush();
    ASSERT_TRUE(feedback::openURL("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
    uint32_t settings = 0;
    for (const auto& info : server.windows())
        if (info.ownerName == "System Settings" && info.layer == 0) settings = info.number;
    const auto pane = server.settingsPane(settings);
    ASSERT_TRUE(pane);
    const ws::Point list{pane->bounds.midX(), pane->bounds.midY()};
    ASSERT_TRUE(global.contains(list));
    link->flush();
    // Window coordinates of the list's point in the app's window.
    const Point screenAt = WindowServerWindows::screenPoint(list);
    const Point local{screenAt.x - w->frame().minX(), screenAt.y - w->frame().minY()};

    interact::drag(*w, {25, 25}, local, 6);
    EXPECT_EQ(source->ends->ops, std::vector<DragOperation>{dragOperation::copy});
    auto record = privacy::record(privacy::Service::Accessibility, "com.example.dropped");
    ASSERT_TRUE(record) << "System Settings lies in front there";
    EXPECT_TRUE(record->allowed);

    privacy::reset(privacy::Service::Accessibility, std::string("com.example.dropped"));
    ASSERT_TRUE(server.activate(host::pid()));
    link->flush();
    interact::drag(*w, {25, 25}, local, 6);
    EXPECT_EQ(source->ends->ops, (std::vector<DragOperation>{dragOperation::copy, dragOperation::none}));
    EXPECT_FALSE(privacy::record(privacy::Service::Accessibility, "com.example.dropped"))
        << "the app's own window lies in front";
    w->close();
}

} // namespace
