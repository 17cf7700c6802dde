// Where the curtain meets the window server: a closed divider is hit on its
// part on the display, an item created hidden gets its far-left seat, the
// long-item seat rewrite uses the laid-out frame, right clicks and modifier
// flags reach the owner of an own item, and own menu windows.
#include <unistd.h>

#include "platform/accessibility/Accessibility.hpp"
#include "platform/events/Events.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "tests/platform/windowserver/SimMac.hpp"

using namespace platform;
using namespace simtest;
using ws::ItemState;

namespace {

class CurtainRules : public SimMacTest {
protected:
    void TearDown() override {
        server().setOwnPressHandler(nullptr);
        SimMacTest::TearDown();
    }
    uint64_t ownItem(const std::string& autosave, double length, std::optional<double> storedSeat = std::nullopt) {
        if (!server().isRunning(getpid())) {
            ws::WindowServer::ProcessInfo info;
            info.pid = getpid();
            info.bundleId = "com.zentrova.orvelline";
            info.name = "Orvelline";
            info.executablePath = "/Applications/Orvelline.app/Contents/MacOS/orvelline";
            EXPECT_TRUE(server().registerProcess(info));
        }
        if (storedSeat) setPref("com.zentrova.orvelline", "NSStatusItem Preferred Position " + autosave, Value(*storedSeat));
        ws::ItemRequest req;
        req.autosave = autosave;
        req.length = length;
        auto serial = server().createItem(getpid(), req);
        EXPECT_TRUE(serial);
        return serial.value_or(0);
    }
};

TEST_F(CurtainRules, AClosedDividerIsHitOnItsPartOnTheDisplay) {
    // The divider's part on the display lies over the front app's menus.
    ASSERT_EQ(server().setKnob("menusTakeRoom", "off"), "");

    auto divider = ownItem("orvelline.hide.separator", 10000, 908.0);
    auto d = server().item(divider);
    ASSERT_TRUE(d);
    EXPECT_LT(d->axFrame.minX(), -1);
    EXPECT_EQ(d->state, ItemState::PartlyOnScreen);
    EXPECT_TRUE(d->windowOnScreen);
    const Point onDisplay{d->axFrame.maxX() - 20, d->axFrame.midY()};

    // Element at a point, a press and a Command-drag lift all find it there.
    ax::Element el;
    ASSERT_EQ(ax::copyElementAtPosition(ax::Element::systemWide(), float(onDisplay.x), float(onDisplay.y), el), ax::Error::Success);
    EXPECT_EQ(el.serial(), divider);
    std::vector<uint64_t> pressed;
    server().setOwnPressHandler([&](const ws::PressRecord& p) { pressed.push_back(p.serial); });
    ws::InputEvent down;
    down.type = 1;
    down.location = onDisplay;
    EXPECT_EQ(server().deliver(down).pressed, divider);
    MainLoop::runFor(0.01);
    EXPECT_EQ(pressed, std::vector<uint64_t>{divider});
    down.flags = events::kFlagCommand;
    EXPECT_EQ(server().deliver(down).lifted, divider);
    // Off the display nothing is there to hit.
    down.flags = 0;
    down.location = {-50, onDisplay.y};
    EXPECT_FALSE(server().deliver(down).pressed);
}

TEST_F(CurtainRules, AnItemCreatedHiddenTakesTheFarLeftSeatAndWritesIt) {
    setPref("com.zentrova.orvelline", "NSStatusItem Visible orvelline.weather", Value(false));
    auto hidden = ownItem("orvelline.weather", 30);
    auto info = server().item(hidden);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->laidOut);
    auto stored = seat("com.zentrova.orvelline", "orvelline.weather");
    ASSERT_TRUE(stored) << "the far-left seat is written";
    EXPECT_GT(*stored, *seat("com.getdropbox.dropbox"));
    ASSERT_TRUE(server().setItemVisible(hidden, true));
    double leftmost = 1e9;
    for (auto& i : server().bar().items)
        if (i.pinned < 0 && i.serial != hidden) leftmost = std::min(leftmost, i.axFrame.minX());
    EXPECT_LT(server().item(hidden)->axFrame.minX(), leftmost) << "shown, it sits far left, not rightmost";
}

TEST_F(CurtainRules, LongItemSeatRewriteNeverUsesAStandInFrame) {
    ASSERT_EQ(server().setKnob("rewriteSeatOnLongItem", "on"), "");
    ASSERT_EQ(server().setKnob("layoutLag", "5"), "");
    auto divider = ownItem("orvelline.hide.separator", 8, 908.0);
    EXPECT_EQ(server().item(divider)->state, ItemState::NotLaidOut);
    ASSERT_TRUE(server().updateItem(divider, {.length = 10000.0}));
    EXPECT_DOUBLE_EQ(*seat("com.zentrova.orvelline", "orvelline.hide.separator"), 908)
        << "not laid out yet: its (0, 0) frame says nothing about its place";
    Clock::advance(6);
    ASSERT_TRUE(server().updateItem(divider, {.length = 8.0}));
    ASSERT_TRUE(server().updateItem(divider, {.length = 10000.0}));
    auto d = server().item(divider);
    EXPECT_DOUBLE_EQ(*seat("com.zentrova.orvelline", "orvelline.hide.separator"), 1512 - d->axFrame.maxX());
}

TEST_F(CurtainRules, RightClicksAndFlagsReachTheOwner) {
    auto toggle = ownItem("orvelline.hide.toggle", ws::kSquareLength, 904.0);
    auto t = server().item(toggle);
    ASSERT_TRUE(t && t->state == ItemState::OnBar);
    std::vector<ws::PressRecord> got;
    server().setOwnPressHandler([&](const ws::PressRecord& p) { got.push_back(p); });
    ws::InputEvent right;
    right.type = 3;
    right.location = {t->axFrame.midX(), t->axFrame.midY()};
    EXPECT_EQ(server().deliver(right).pressed, toggle);
    ASSERT_TRUE(server().press(toggle, 42, 0, events::kFlagControl));
    MainLoop::runFor(0.01);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].button, 1);
    EXPECT_EQ(got[1].button, 0);
    EXPECT_EQ(got[1].flags, events::kFlagControl);
    EXPECT_EQ(got[1].callerPid, 42);
    // The press log keeps them across processes.
    server().forgetCache();
    auto log = server().pressLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2].button, 1);
    EXPECT_EQ(log.back().flags, events::kFlagControl);
}

TEST_F(CurtainRules, OwnMenuWindowsCloseLikeItemMenus) {
    ownItem("orvelline.hide.toggle", ws::kSquareLength, 904.0);
    auto w = server().openMenuWindow(getpid(), {100, 37, 200, 120});
    ASSERT_TRUE(w);
    EXPECT_TRUE(server().windowExists(*w));
    bool listed = false;
    for (auto& win : server().windows(ws::kWindowListOnScreenOnly))
        if (win.number == *w) listed = win.layer == ws::kPopUpMenuWindowLayer && win.ownerPid == getpid();
    EXPECT_TRUE(listed);
    ws::InputEvent press;
    press.type = 1;
    press.location = {20, 500};
    server().deliver(press);
    EXPECT_FALSE(server().windowExists(*w)) << "the next press anywhere closes it";
    EXPECT_FALSE(server().openMenuWindow(999999, {0, 0, 1, 1})) << "only a running process shows a menu";
}

TEST_F(CurtainRules, AppsTheStateFileCouldNotHoldAreRefused) {
    const std::string earlier = server().lastProblem(); // kept from an earlier test in this process
    ws::WindowServer::ProcessInfo nameless{getpid(), "com.example.tool", "Tool", std::nullopt, "", ws::Policy::Accessory};
    EXPECT_FALSE(server().registerProcess(nameless));
    ws::AppSpec spec;
    spec.bundleId = "com.example.tool";
    spec.name = "Tool";
    EXPECT_FALSE(server().install(spec));
    server().forgetCache();
    EXPECT_EQ(server().lastProblem(), earlier) << "the machine's state was never damaged";
    EXPECT_FALSE(server().installedApp("com.example.tool"));
}

} // namespace
