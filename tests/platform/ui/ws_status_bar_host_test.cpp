// This app's status items on the simulated Mac's shared bar: registration,
// seats, lengths, visibility, pictures and presses that come back.
#include "UiTestSupport.hpp"

#include <future>

#include "platform/events/Events.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/host/Host.hpp"
#include "platform/simstate/StateFile.hpp"
#include "platform/ui/WindowServerStatusBarHost.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/platform/windowserver/SimMac.hpp"

using namespace platform;
using namespace platform::ui;

namespace {

constexpr const char* kBundle = "com.zentrova.orvelline";

class SharedBarHost : public uitest::UiTest {
protected:
    void SetUp() override {
        uitest::UiTest::SetUp();
        host = WindowServerStatusBarHost::install(kBundle, "Orvelline");
        ASSERT_TRUE(host);
    }
    void TearDown() override {
        ws::WindowServer::shared().setOwnPressHandler(nullptr);
        uitest::UiTest::TearDown();
        host.reset();
    }
    std::optional<ws::ItemInfo> shared(const std::shared_ptr<StatusItem>& item) {
        auto serial = host->serialOf(item->handle());
        if (!serial) return std::nullopt;
        return ws::WindowServer::shared().item(*serial);
    }
    std::shared_ptr<WindowServerStatusBarHost> host;
};

Image filledSquare(double w, double h) {
    return *Image::withHandler({w, h}, false, [](Context& c, const Rect& r) {
        c.setFillColor(Color::black());
        c.fillRect(r);
        return true;
    });
}

TEST_F(SharedBarHost, ItemsEnterTheSharedBarWithNamesSeatsAndLengths) {
    // The items are placed and hit where their seats put them, over the menus too.
    ASSERT_EQ(ws::WindowServer::shared().setKnob("menusTakeRoom", "off"), "");

    simtest::setPref(kBundle, "NSStatusItem Preferred Position orvelline.hide.separator", Value(300.0));
    auto& bar = StatusBar::system();
    auto toggle = bar.statusItem(StatusItem::squareLength, "orvelline.hide.toggle");
    auto divider = bar.statusItem(8, "orvelline.hide.separator");
    auto unnamed = bar.statusItem(StatusItem::variableLength);

    auto t = shared(toggle), d = shared(divider), u = shared(unnamed);
    ASSERT_TRUE(t && d && u);
    EXPECT_EQ(t->pid, host::pid());
    EXPECT_EQ(t->bundleId, std::optional<std::string>(kBundle));
    EXPECT_EQ(t->autosave, "orvelline.hide.toggle");
    EXPECT_EQ(t->identifier, std::optional<std::string>("orvelline.hide.toggle"));
    EXPECT_EQ(u->autosave, "Item-0");
    EXPECT_EQ(unnamed->autosaveName(), "Item-0");
    EXPECT_DOUBLE_EQ(t->width, 22 + 2 * 6);
    EXPECT_DOUBLE_EQ(d->width, 8);
    // The stored seat is read; an item without one goes far left and its seat is written.
    EXPECT_DOUBLE_EQ(d->carried, 300);
    ASSERT_TRUE(simtest::seat(kBundle, "orvelline.hide.toggle"));
    EXPECT_GT(*simtest::seat(kBundle, "orvelline.hide.toggle"), 300);

    // The app's window frame is the server's, in window coordinates.
    auto screens = ws::WindowServer::shared().screens();
    const double top = screens.front().frame.maxY();
    const Rect w = divider->window()->frame();
    EXPECT_DOUBLE_EQ(w.minX(), d->window.minX());
    EXPECT_DOUBLE_EQ(w.maxY(), top - d->window.minY());

    // A 10000-point divider pushes every item with a larger seat off screen.
    divider->setLength(10000);
    auto closed = shared(divider);
    ASSERT_TRUE(closed);
    EXPECT_LT(closed->axFrame.minX(), -1);
    EXPECT_EQ(closed->state, ws::ItemState::PartlyOnScreen);
    for (auto& it : ws::WindowServer::shared().bar().items)
        if (it.carried > 300) {
            EXPECT_LT(it.axFrame.minX(), -1) << it.appName << " " << it.autosave;
        }
    EXPECT_LT(shared(toggle)->axFrame.minX(), -1);
}

TEST_F(SharedBarHost, VisibilityAlphaAndPictureReachTheServer) {
    auto& bar = StatusBar::system();
    auto logo = bar.statusItem(StatusItem::variableLength, "orvelline.logo");
    logo->button()->setImage(filledSquare(18, 18));
    logo->button()->setAlphaValue(0.5);
    MainLoop::runFor(0.01); // the picture goes out on the next turn
    auto info = shared(logo);
    ASSERT_TRUE(info);
    EXPECT_DOUBLE_EQ(info->content, 18);
    EXPECT_DOUBLE_EQ(info->alpha, 0.5);
    EXPECT_EQ(info->art.kind, ws::Art::Kind::Png);
    auto path = ws::WindowServer::shared().itemImagePath(info->serial);
    ASSERT_TRUE(path);

    // The tooltip reaches the bar `simmac show` prints, and goes with it.
    logo->button()->setToolTip("Screen Recording is off");
    MainLoop::runFor(0.01);
    EXPECT_EQ(shared(logo)->toolTip, std::optional<std::string>("Screen Recording is off"));
    EXPECT_NE(ws::describeBar(ws::WindowServer::shared().bar()).find("tooltip \"Screen Recording is off\""),
              std::string::npos);
    logo->button()->setToolTip("");
    MainLoop::runFor(0.01);
    EXPECT_FALSE(shared(logo)->toolTip);

    logo->setVisible(false);
    EXPECT_FALSE(shared(logo)->laidOut);
    EXPECT_EQ(simtest::pref(kBundle, "NSStatusItem Visible orvelline.logo"), Value(false));
    EXPECT_FALSE(logo->window()->isVisible());

    // Re-created under its name it starts hidden, as the stored bit says.
    bar.removeStatusItem(logo);
    auto again = bar.statusItem(StatusItem::variableLength, "orvelline.logo");
    EXPECT_FALSE(again->isVisible());
    // Removing drops it from the shared bar.
    const uint64_t serial = *host->serialOf(again->handle());
    bar.removeStatusItem(again);
    EXPECT_FALSE(ws::WindowServer::shared().item(serial));
}

TEST_F(SharedBarHost, RefusalsOfTheWindowServerAreLoggedNotDropped) {
    auto& bar = StatusBar::system();
    auto divider = bar.statusItem(8, "orvelline.hide.separator");
    auto toggle = bar.statusItem(StatusItem::squareLength, "orvelline.hide.toggle");
    // Another process (or a reset) took the items off the shared bar.
    ASSERT_TRUE(ws::WindowServer::shared().removeItem(*host->serialOf(divider->handle())));
    ASSERT_TRUE(ws::WindowServer::shared().removeItem(*host->serialOf(toggle->handle())));
    testing::internal::CaptureStderr();
    divider->setLength(40);
    toggle->setVisible(false);
    bar.beginChanges();
    divider->setLength(50);
    bar.endChanges();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("refused to change item"), std::string::npos) << log;
    EXPECT_NE(log.find("refused to hide the item orvelline.hide.toggle"), std::string::npos) << log;
    EXPECT_NE(log.find("refused to change the items"), std::string::npos) << log;
}

TEST_F(SharedBarHost, ChangesMadeTogetherReachTheBarTogether) {
    auto& bar = StatusBar::system();
    auto divider = bar.statusItem(8, "orvelline.hide.separator");
    auto toggle = bar.statusItem(StatusItem::squareLength, "orvelline.hide.toggle");
    bar.beginChanges();
    divider->setLength(10000);
    divider->button()->setAlphaValue(0);
    toggle->setLength(0);
    divider->setLength(500); // the later length wins
    EXPECT_EQ(shared(divider)->width, 8) << "nothing reaches the bar before the end";
    bar.endChanges();
    EXPECT_EQ(shared(divider)->width, 500);
    EXPECT_EQ(shared(divider)->alpha, 0);
    EXPECT_EQ(shared(toggle)->width, 0);
    // The app's windows follow the new layout at once.
    EXPECT_DOUBLE_EQ(divider->window()->frame().width(), shared(divider)->window.width());
}

// What does not move items (alpha, the disabled look, pictures) waits for
// the end of the turn and reaches the bar in one write of the shared state;
// a length goes at once and takes what waits along.
TEST_F(SharedBarHost, LooksWaitForTheEndOfTheTurnAndLengthsGoAtOnce) {
    auto& bar = StatusBar::system();
    auto logo = bar.statusItem(StatusItem::variableLength, "orvelline.logo");
    auto divider = bar.statusItem(8, "orvelline.hide.separator");
    logo->button()->setImage(filledSquare(18, 18));
    MainLoop::runFor(0.01);
    const auto writes = [] { return simstate::generation(fs::simmacRoot(), "windowserver.json"); };
    const std::string firstArt = shared(logo)->art.value;
    const auto disabledOnBar = [&] {
        const auto state = ws::WindowServer::shared().state();
        for (auto& it : state->items)
            if (it.serial == *host->serialOf(logo->handle())) return it.disabledLook;
        return false;
    };

    struct Case {
        const char* name;
        bool withLength;
    };
    for (const Case c : {Case{"looks alone", false}, Case{"looks and a length", true}}) {
        SCOPED_TRACE(c.name);
        const uint64_t before = writes();
        const double alpha = c.withLength ? 0.25 : 0.5;
        logo->button()->setAlphaValue(alpha);
        logo->button()->setAppearsDisabled(!logo->button()->appearsDisabled());
        if (c.withLength) {
            divider->setLength(40);
            // The length is on the bar at once, the looks with it.
            EXPECT_EQ(shared(divider)->width, 40);
            EXPECT_DOUBLE_EQ(shared(logo)->alpha, alpha);
            EXPECT_EQ(writes(), before + 1);
        } else {
            EXPECT_DOUBLE_EQ(shared(logo)->alpha, 1) << "nothing reaches the bar before the end of the turn";
            EXPECT_EQ(writes(), before);
        }
        MainLoop::runFor(0.01);
        auto info = shared(logo);
        ASSERT_TRUE(info);
        EXPECT_DOUBLE_EQ(info->alpha, alpha);
        EXPECT_EQ(disabledOnBar(), logo->button()->appearsDisabled());
        EXPECT_EQ(info->art.kind, ws::Art::Kind::Png);
        EXPECT_EQ(info->art.value, firstArt);
        // The pictures and the looks go out in one write.
        if (c.withLength) EXPECT_LE(writes(), before + 2);
        else EXPECT_EQ(writes(), before + 1);
    }
}

// The end of the turn hands its write to the host's queue: a busy disk
// holds up the queue, never the main thread.
TEST_F(SharedBarHost, TheEndOfTheTurnsWriteLeavesTheMainThreadFree) {
    auto& bar = StatusBar::system();
    auto logo = bar.statusItem(StatusItem::variableLength, "orvelline.logo");
    logo->button()->setImage(filledSquare(18, 18));
    MainLoop::runFor(0.01);
    std::promise<void> open;
    std::shared_future<void> shut = open.get_future().share();
    host->writes().async([shut] { shut.wait(); });
    // Looks only: a new length would be written in turn, after the held queue.
    logo->button()->setAlphaValue(0.5);
    logo->button()->setAppearsDisabled(true);
    host->flushArt(); // returns while the queue is held
    EXPECT_DOUBLE_EQ(shared(logo)->alpha, 1) << "written on the main thread";
    open.set_value();
    host->writes().sync([] {});
    auto info = shared(logo);
    ASSERT_TRUE(info);
    EXPECT_DOUBLE_EQ(info->alpha, 0.5);
    EXPECT_EQ(info->art.kind, ws::Art::Kind::Png);
    // A length goes out at once, after what the queue held.
    logo->setLength(30);
    EXPECT_EQ(shared(logo)->width, 30);
    MainLoop::runFor(0.01);
}

TEST_F(SharedBarHost, ClicksOnTheBarReachTheItemsButton) {
    // The items are placed and hit where their seats put them, over the menus too.
    ASSERT_EQ(ws::WindowServer::shared().setKnob("menusTakeRoom", "off"), "");

    auto& bar = StatusBar::system();
    auto toggle = bar.statusItem(StatusItem::squareLength, "orvelline.hide.toggle");
    std::vector<std::string> seen;
    toggle->button()->sendActionOn = mask::leftMouseUp | mask::rightMouseUp;
    toggle->button()->action = [&](Control&) {
        auto e = Application::shared().currentEvent();
        std::string s = e ? std::to_string(int(e->type)) : "none";
        if (e && (e->modifierFlags & ui::modifier::control)) s += "+control";
        seen.push_back(s);
    };
    auto info = shared(toggle);
    ASSERT_TRUE(info && info->state == ws::ItemState::OnBar);
    const Point at{info->axFrame.midX(), info->axFrame.midY()};

    events::personEvent(events::Event::mouse(nullptr, events::EventType::LeftMouseDown, at));
    events::personEvent(events::Event::mouse(nullptr, events::EventType::LeftMouseUp, at));
    MainLoop::runFor(0.01);
    events::personEvent(events::Event::mouse(nullptr, events::EventType::RightMouseDown, at, 1));
    events::personEvent(events::Event::mouse(nullptr, events::EventType::RightMouseUp, at, 1));
    MainLoop::runFor(0.01);
    // An Accessibility press from elsewhere, with Control held.
    ASSERT_TRUE(ws::WindowServer::shared().press(info->serial, 1, 0, events::kFlagControl));
    MainLoop::runFor(0.01);
    EXPECT_EQ(seen, (std::vector<std::string>{"2", "4", "2+control"}));

    // A press on an item this process no longer holds does nothing.
    const uint64_t serial = info->serial;
    bar.removeStatusItem(toggle);
    EXPECT_FALSE(ws::WindowServer::shared().press(serial, 1));
}

} // namespace
