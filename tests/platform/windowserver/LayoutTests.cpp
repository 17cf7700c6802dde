// The menu bar's layout rules: order by carried position, pinned items,
// the notch's dead zone, items pushed off screen, the divider's two lengths,
// spacing taken at creation, seats given to new items.
#include <csignal>
#include <unistd.h>

#include "platform/runloop/Clock.hpp"
#include "platform/simstate/MachineFile.hpp"
#include "tests/platform/windowserver/SimMac.hpp"

using namespace platform;
using namespace simtest;
using ws::ItemState;

namespace {

class Layout : public SimMacTest {
protected:
    // The product's own process with one item, as the ui facility makes it.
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
        req.identifier = autosave;
        auto serial = server().createItem(getpid(), req);
        EXPECT_TRUE(serial);
        return serial.value_or(0);
    }
};

TEST_F(Layout, DefaultBarMatchesTheFixtureTable) {
    // The table gives every item's place on the bar as laid out: items left
    // of the notch reach over the front app's menus, which would hide them.
    ASSERT_EQ(server().setKnob("menusTakeRoom", "off"), "");
    struct Row {
        const char* app;
        const char* autosave;
        double left, right;
    };
    const Row rows[] = {
        {"com.apple.controlcenter", "Clock", 1396, 1504},
        {"com.apple.controlcenter", "ControlCenter", 1350, 1384},
        {"com.apple.controlcenter", "Battery", 1290, 1338},
        {"com.apple.controlcenter", "WiFi", 1244, 1278},
        {"com.getdropbox.dropbox", "Item-0", 1196, 1232},
        {"com.zentrova.sallowmere", "Item-0", 829, 867},
        {"app.zentrova.quenlow", "Item-0", 655, 817},
    };
    for (auto& r : rows) {
        auto it = item(r.app, r.autosave);
        ASSERT_TRUE(it) << r.app;
        EXPECT_DOUBLE_EQ(it->axFrame.minX(), r.left) << r.app << " " << r.autosave;
        EXPECT_DOUBLE_EQ(it->axFrame.maxX(), r.right) << r.app << " " << r.autosave;
        // The notched bar is 37 tall; the item's frame sits 6 below its top.
        EXPECT_DOUBLE_EQ(it->axFrame.minY(), 6);
        EXPECT_DOUBLE_EQ(it->axFrame.height(), 24);
        EXPECT_EQ(it->state, ItemState::OnBar);
    }
    // Bluetooth's bits say hidden: no frame, no window.
    auto bt = item("com.apple.controlcenter", "Bluetooth");
    ASSERT_TRUE(bt);
    EXPECT_FALSE(bt->laidOut);
    // The rest run left of the notch to about x 185, all on screen.
    auto bar = server().bar();
    EXPECT_NEAR(bar.items.back().axFrame.minX(), 185, 1);
    for (auto& i : bar.items) {
        EXPECT_EQ(i.state, ItemState::OnBar) << i.appName;
    }
    // Quenlow straddles the dead zone's left edge: hit on its left part only.
    auto q = item("app.zentrova.quenlow");
    auto L = ws::layoutBar(*server().state(), Clock::wall());
    auto* hitLeft = L.hit({660, 18});
    ASSERT_TRUE(hitLeft);
    EXPECT_EQ(server().state()->items[hitLeft->index].serial, q->serial);
    EXPECT_EQ(L.hit({700, 18}), nullptr);
}

// Control Center's clock reads the simulated Mac's time in its zone whenever
// it is read, in the form of its fixture, and `simmac show` lists it.
TEST_F(Layout, ControlCentersClockTellsTheSimulatedMacsTime) {
    ASSERT_TRUE(simstate::setTimeZone("Asia/Tokyo")); // the virtual clock starts at 2026-05-28 20:26:40 UTC
    auto clock = item("com.apple.controlcenter", "Clock");
    ASSERT_TRUE(clock && clock->title);
    EXPECT_EQ(*clock->title, "Fri 29 May  5:26");
    EXPECT_EQ(clock->art.value, "Fri 29 May  5:26");
    Clock::advance(60);
    EXPECT_EQ(*item("com.apple.controlcenter", "Clock")->title, "Fri 29 May  5:27");
    EXPECT_NE(ws::describeBar(server().bar()).find("Clock  Fri 29 May  5:27"), std::string::npos);
    // A pinned reading holds whatever the time; an empty one gives the time back.
    ASSERT_EQ(server().setKnob("clockReading", "Mon 14 Dec  9:41"), "");
    Clock::advance(3600);
    EXPECT_EQ(item("com.apple.controlcenter", "Clock")->art.value, "Mon 14 Dec  9:41");
    ASSERT_EQ(server().setKnob("clockReading", ""), "");
    EXPECT_EQ(*item("com.apple.controlcenter", "Clock")->title, "Fri 29 May  6:27");
    ASSERT_TRUE(simstate::setTimeZone(""));
}

TEST_F(Layout, StoredPositionsAreReadOnlyWhenAnItemIsCreated) {
    // Writing a key moves nothing; the app's relaunch takes it up.
    setPref("com.zentrova.zelbrow", "NSStatusItem Preferred Position Item-0", Value(1000.0));
    auto before = item("com.zentrova.zelbrow");
    EXPECT_DOUBLE_EQ(item("com.zentrova.zelbrow")->axFrame.minX(), before->axFrame.minX());
    EXPECT_DOUBLE_EQ(before->carried, 1570);

    auto oldPid = pidOf("com.zentrova.zelbrow");
    auto pid = server().relaunch("com.zentrova.zelbrow");
    ASSERT_TRUE(pid);
    EXPECT_NE(*pid, oldPid);
    auto after = item("com.zentrova.zelbrow");
    EXPECT_DOUBLE_EQ(after->carried, 1000);
    EXPECT_NE(after->windowId, before->windowId);
    // Seat 1000 sits between Spotlight (1010) and NordVPN (970).
    auto spotlight = item("com.apple.Spotlight"), nord = item("com.nordvpn.macos");
    EXPECT_GT(after->axFrame.minX(), spotlight->axFrame.maxX());
    EXPECT_LT(after->axFrame.maxX(), nord->axFrame.minX());
}

TEST_F(Layout, EqualSeatsOrderByPidThenCreation) {
    // Kestrelo's two items share a seat: creation order decides.
    setPref("com.zentrova.kestrelo", "NSStatusItem Preferred Position Item-1", Value(1290.0));
    server().relaunch("com.zentrova.kestrelo");
    auto a = item("com.zentrova.kestrelo", "Item-0"), b = item("com.zentrova.kestrelo", "Item-1");
    EXPECT_GT(a->axFrame.minX(), b->axFrame.minX());
}

TEST_F(Layout, ItemsWhollyUnderTheNotchHaveWindowsButAreNeitherDrawnNorHit) {
    // A 20-point item packed into 700..740 lies inside 664..848.
    auto pid = pidOf("com.example.vpn");
    ws::ItemRequest req;
    req.autosave = "probe";
    req.content = 8;
    setPref("com.example.vpn", "NSStatusItem Preferred Position probe", Value(1240.0));
    auto serial = server().createItem(pid, req);
    ASSERT_TRUE(serial);
    auto it = server().item(*serial);
    ASSERT_EQ(it->state, ItemState::DeadZone) << it->axFrame.minX();
    EXPECT_TRUE(it->windowOnScreen);
    EXPECT_FALSE(it->drawn);
    auto L = ws::layoutBar(*server().state(), Clock::wall());
    EXPECT_EQ(L.hit({it->axFrame.midX(), it->axFrame.midY()}), nullptr);
    // The window is the frame widened by s/2 each side, the whole bar tall.
    EXPECT_DOUBLE_EQ(it->window.minX(), it->axFrame.minX() - 6);
    EXPECT_DOUBLE_EQ(it->window.width(), it->axFrame.width() + 12);
    EXPECT_DOUBLE_EQ(it->window.height(), 37);
    EXPECT_DOUBLE_EQ(it->window.midX(), it->axFrame.midX());
}

TEST_F(Layout, ACrowdedBarPushesItemsOffScreenBelowMinusOne) {
    ASSERT_TRUE(server().applyPreset("crowded"));
    auto bar = server().bar();
    int off = 0;
    for (auto& i : bar.items) {
        if (i.axFrame.minX() < -1 && i.axFrame.maxX() > 0) {
            // Straddling the left edge: seen and hit on its part on the display.
            EXPECT_EQ(i.state, ItemState::PartlyOnScreen) << i.appName;
            EXPECT_TRUE(i.windowOnScreen);
        } else if (i.axFrame.minX() < -1) {
            EXPECT_EQ(i.state, ItemState::OffScreen) << i.appName;
            EXPECT_FALSE(i.windowOnScreen);
            EXPECT_FALSE(i.drawn);
            ++off;
        } else {
            EXPECT_NE(i.state, ItemState::OffScreen) << i.appName << " at " << i.axFrame.minX();
        }
    }
    EXPECT_GT(off, 0);
    // Order still follows the seats: the last crowd app is furthest left.
    EXPECT_EQ(bar.items.back().bundleId.value_or(""), "com.example.crowd12");
}

TEST_F(Layout, TheDividerAt8KeepsItemsAndAt10000PushesEverythingLeftOfItOffScreen) {
    auto divider = ownItem("orvelline.hide.separator", 8, 908.0);
    auto dropbox = item("com.getdropbox.dropbox"); // seat 930: left of the divider
    auto wifi = item("com.apple.controlcenter", "WiFi"); // seat 140: right of it
    ASSERT_EQ(dropbox->state, ItemState::OnBar);
    auto d = server().item(divider);
    EXPECT_DOUBLE_EQ(d->axFrame.width(), 8);
    EXPECT_LT(dropbox->axFrame.maxX(), d->axFrame.minX());

    ASSERT_TRUE(server().updateItem(divider, {.length = 10000.0}));
    d = server().item(divider);
    EXPECT_DOUBLE_EQ(d->axFrame.width(), 10000);
    // Its right edge stays where it was; everything with a larger seat goes off screen.
    EXPECT_DOUBLE_EQ(d->axFrame.minX(), d->axFrame.maxX() - 10000);
    for (auto& i : server().bar().items) {
        if (i.pinned >= 0 || i.serial == divider) continue;
        if (i.carried > 908) {
            EXPECT_LT(i.axFrame.minX(), -1) << i.appName;
        }
        else EXPECT_EQ(i.state, ItemState::OnBar) << i.appName;
    }
    EXPECT_DOUBLE_EQ(item("com.apple.controlcenter", "WiFi")->axFrame.minX(), wifi->axFrame.minX());
    // The seat of a long item is kept unless the knob says otherwise.
    EXPECT_DOUBLE_EQ(*seat("com.zentrova.orvelline", "orvelline.hide.separator"), 908);

    // Back at 8 the items return.
    ASSERT_TRUE(server().updateItem(divider, {.length = 8.0}));
    EXPECT_EQ(item("com.getdropbox.dropbox")->state, ItemState::OnBar);
}

TEST_F(Layout, RewriteSeatOnLongItemStoresTheDistanceFromTheRightEdge) {
    ASSERT_EQ(server().setKnob("rewriteSeatOnLongItem", "on"), "");
    auto divider = ownItem("orvelline.hide.separator", 8, 908.0);
    ASSERT_TRUE(server().updateItem(divider, {.length = 10000.0}));
    auto d = server().item(divider);
    EXPECT_DOUBLE_EQ(d->carried, 1512 - d->axFrame.maxX());
    EXPECT_DOUBLE_EQ(*seat("com.zentrova.orvelline", "orvelline.hide.separator"), d->carried);
}

TEST_F(Layout, SpacingIsTakenWhenAnItemIsCreated) {
    setPref(".GlobalPreferences", "NSStatusItemSpacing", Value(int64_t(3)), defaults::Host::Current);
    setPref(".GlobalPreferences", "NSStatusItemSelectionPadding", Value(int64_t(0)), defaults::Host::Current);
    auto nord = item("com.nordvpn.macos");
    EXPECT_DOUBLE_EQ(nord->width, 34); // unchanged until re-created
    server().relaunch("com.nordvpn.macos");
    nord = item("com.nordvpn.macos");
    EXPECT_DOUBLE_EQ(nord->width, 22);
    EXPECT_DOUBLE_EQ(nord->spacing, 3);
    EXPECT_DOUBLE_EQ(nord->window.width(), 25);
    // A value that is not an integer counts as unset.
    setPref(".GlobalPreferences", "NSStatusItemSpacing", Value("3"), defaults::Host::Current);
    server().relaunch("com.nordvpn.macos");
    EXPECT_DOUBLE_EQ(item("com.nordvpn.macos")->spacing, 12);
}

TEST_F(Layout, ANewItemWithoutASeatGoesFarLeftAndItsSeatIsStored) {
    ASSERT_TRUE(server().launch("com.evernote.Evernote"));
    // Evernote has a stored seat of 1650.
    EXPECT_DOUBLE_EQ(item("com.evernote.Evernote")->carried, 1650);
    // ChatGPTHelper has no domain: it goes far left at every launch.
    auto helper = item("ChatGPTHelper");
    EXPECT_DOUBLE_EQ(helper->carried, 1610 + 34);
    auto pid = pidOf("com.example.vpn");
    ws::ItemRequest req;
    req.autosave = "fresh";
    req.content = 10;
    auto serial = server().createItem(pid, req);
    auto fresh = server().item(*serial);
    EXPECT_DOUBLE_EQ(fresh->carried, 1650 + 22);
    EXPECT_DOUBLE_EQ(*seat("com.example.vpn", "fresh"), fresh->carried);
    EXPECT_EQ(server().bar().items.back().serial, *serial);
}

TEST_F(Layout, RemovingAnItemEatsItsSeatUnlessTheKnobIsOff) {
    auto prandel = item("com.zentrova.prandel");
    ASSERT_TRUE(server().removeItem(prandel->serial));
    EXPECT_FALSE(seat("com.zentrova.prandel"));
    ASSERT_EQ(server().setKnob("dropSeatOnRemove", "off"), "");
    auto zel = item("com.zentrova.zelbrow");
    ASSERT_TRUE(server().removeItem(zel->serial));
    EXPECT_DOUBLE_EQ(*seat("com.zentrova.zelbrow"), 1570);
    // Quitting an app keeps its keys.
    ASSERT_TRUE(server().quitApp("com.zentrova.drovik"));
    EXPECT_DOUBLE_EQ(*seat("com.zentrova.drovik"), 1450);
    EXPECT_FALSE(item("com.zentrova.drovik"));
}

TEST_F(Layout, HiddenItemsStoreTheirVisibilityAndComeBackHiddenAfterARelaunch) {
    auto vpn = item("com.example.vpn");
    ASSERT_TRUE(server().setItemVisible(vpn->serial, false));
    EXPECT_FALSE(server().item(vpn->serial)->laidOut);
    EXPECT_EQ(pref("com.example.vpn", "NSStatusItem Visible Item-0")->asBool(), false);
    server().relaunch("com.example.vpn");
    EXPECT_FALSE(item("com.example.vpn")->laidOut);
}

TEST_F(Layout, ControlCenterComesBackOneSecondAfterASigtermWithItsBitsAndSeats) {
    auto oldPid = pidOf("com.apple.controlcenter");
    // Bluetooth shown from now on; Control Center reads its bits only when it starts.
    setPref("com.apple.controlcenter", "Bluetooth", Value(int64_t(2)), defaults::Host::Current);
    EXPECT_FALSE(item("com.apple.controlcenter", "Bluetooth")->laidOut);
    ASSERT_TRUE(server().signal(oldPid, SIGTERM));
    EXPECT_FALSE(item("com.apple.controlcenter", "Clock"));
    Clock::advance(0.9);
    EXPECT_FALSE(item("com.apple.controlcenter", "Clock"));
    Clock::advance(0.2);
    auto pid = pidOf("com.apple.controlcenter");
    EXPECT_NE(pid, 0);
    EXPECT_NE(pid, oldPid);
    auto bt = item("com.apple.controlcenter", "Bluetooth");
    ASSERT_TRUE(bt && bt->laidOut);
    EXPECT_DOUBLE_EQ(bt->carried, 180);
    EXPECT_DOUBLE_EQ(item("com.apple.controlcenter", "Clock")->axFrame.minX(), 1396);
}

// As on macOS, a person Command-drags Control Center's modules along the bar;
// their seats are kept in Control Center's preferences and come back with it.
// Only the clock and the Control Center icon (and the camera light) are pinned.
TEST_F(Layout, ControlCentersModulesMoveByCommandDragAndKeepTheirSeats) {
    const auto drag = [](Point from, Point to) {
        ws::InputEvent e;
        e.type = 1;
        e.location = from;
        e.flags = 0x100000; // Command
        const auto lifted = server().deliver(e).lifted;
        e.type = 6;
        e.location = to;
        server().deliver(e);
        e.type = 2;
        return std::pair{lifted, server().deliver(e)};
    };
    for (const char* pinned : {"Clock", "ControlCenter"}) {
        const auto it = item("com.apple.controlcenter", pinned);
        ASSERT_TRUE(it) << pinned;
        const auto [lifted, dropped] = drag({it->axFrame.midX(), 18}, {1000, 18});
        EXPECT_FALSE(lifted) << pinned << " is pinned";
        EXPECT_FALSE(dropped.moved) << pinned;
        EXPECT_DOUBLE_EQ(item("com.apple.controlcenter", pinned)->axFrame.minX(), it->axFrame.minX()) << pinned;
    }

    const auto battery = item("com.apple.controlcenter", "Battery");
    const auto dropbox = item("com.getdropbox.dropbox");
    ASSERT_TRUE(battery && dropbox);
    const auto [lifted, dropped] = drag({battery->axFrame.midX(), 18}, {dropbox->axFrame.midX() - 4, 18});
    EXPECT_EQ(lifted, battery->serial);
    EXPECT_TRUE(dropped.moved) << dropped.note;
    const auto moved = item("com.apple.controlcenter", "Battery");
    ASSERT_TRUE(moved);
    EXPECT_LT(moved->axFrame.maxX(), item("com.getdropbox.dropbox")->axFrame.minX()) << "now left of Dropbox";
    const double seat = moved->carried;
    EXPECT_NE(seat, 100);
    EXPECT_EQ(pref("com.apple.controlcenter", "NSStatusItem Preferred Position Battery"), Value(seat));

    // Control Center's restart reads the seat back.
    ASSERT_TRUE(server().signal(pidOf("com.apple.controlcenter"), SIGTERM));
    Clock::advance(1.1);
    const auto back = item("com.apple.controlcenter", "Battery");
    ASSERT_TRUE(back && back->laidOut);
    EXPECT_DOUBLE_EQ(back->carried, seat);
    EXPECT_LT(back->axFrame.maxX(), item("com.getdropbox.dropbox")->axFrame.minX());
}

TEST_F(Layout, TheParkedKnobPutsAnAppsItemsAtTheBottomEdgeUntilLogout) {
    ASSERT_EQ(server().setKnob("parked", "com.zentrova.varnick"), "");
    auto v = item("com.zentrova.varnick");
    EXPECT_EQ(v->state, ws::ItemState::Parked);
    EXPECT_DOUBLE_EQ(v->axFrame.minY(), 982 - 24);
    EXPECT_TRUE(v->windowOnScreen);
    server().relaunch("com.zentrova.varnick");
    EXPECT_EQ(item("com.zentrova.varnick")->state, ws::ItemState::Parked);
    ASSERT_TRUE(server().logout());
    EXPECT_EQ(item("com.zentrova.varnick")->state, ws::ItemState::OnBar);
}

TEST_F(Layout, LayoutLagReportsAPhantomPositionForAWhile) {
    ASSERT_EQ(server().setKnob("layoutLag", "0.5"), "");
    server().relaunch("com.zentrova.varnick");
    auto v = item("com.zentrova.varnick");
    EXPECT_EQ(v->state, ws::ItemState::NotLaidOut);
    EXPECT_DOUBLE_EQ(v->axFrame.minX(), 0);
    Clock::advance(0.6);
    EXPECT_EQ(item("com.zentrova.varnick")->state, ws::ItemState::OnBar);
}

TEST_F(Layout, MacOS27ConcealsWhatTheAssertionDoesNotAllowAndOverflowsTheRest) {
    ASSERT_TRUE(server().applyPreset("macos27"));
    ASSERT_TRUE(server().state()->agentPid);
    // Without an assertion nothing is concealed, but the crowded left side overflows.
    auto bar = server().bar();
    ASSERT_TRUE(bar.overflowButton);
    EXPECT_DOUBLE_EQ(bar.overflowButton->minX(), 848 + 4);
    for (auto& i : bar.items)
        if (i.state != ws::ItemState::Overflow) {
            EXPECT_GE(i.axFrame.minX(), bar.overflowButton->maxX()) << i.appName;
        }
    auto claude = item("com.anthropic.claudefordesktop");
    EXPECT_EQ(claude->state, ws::ItemState::Overflow);
    EXPECT_DOUBLE_EQ(claude->axFrame.minX(), 0);

    // An assertion of the product's process allowing the clock, Control Center and Claude only.
    ws::WindowServer::ProcessInfo info{getpid(), "com.zentrova.orvelline", "Orvelline", std::nullopt, "/x/orvelline",
                                      ws::Policy::Accessory};
    ASSERT_TRUE(server().registerProcess(info));
    auto id = server().addAssertion(getpid(), {0, 1}, {"com.anthropic.claudefordesktop", "com.zentrova.drovik"});
    ASSERT_TRUE(server().resolveAssertion(id, true));
    bar = server().bar();
    EXPECT_FALSE(bar.overflowButton);
    EXPECT_EQ(item("com.getdropbox.dropbox")->state, ws::ItemState::Concealed);
    EXPECT_EQ(item("com.apple.controlcenter", "WiFi")->state, ws::ItemState::Concealed);
    EXPECT_EQ(item("com.anthropic.claudefordesktop")->state, ws::ItemState::OnBar);
    // Drovik lives in the home folder: hidden whatever the list says.
    EXPECT_EQ(item("com.zentrova.drovik")->state, ws::ItemState::Concealed);
    // Claude closes the gap next to Control Center.
    EXPECT_DOUBLE_EQ(item("com.anthropic.claudefordesktop")->axFrame.maxX(), 1350 - 12);
    ASSERT_TRUE(server().invalidateAssertion(id));
    EXPECT_EQ(item("com.getdropbox.dropbox")->state, ws::ItemState::OnBar);
}

TEST_F(Layout, ScreensReportTheNotchAreasAndTheDeskPresetMovesThePanel) {
    auto screens = server().screens();
    ASSERT_EQ(screens.size(), 1u);
    auto& s = screens[0];
    EXPECT_EQ(s.frame, Rect(0, 0, 1512, 982));
    EXPECT_EQ(s.visibleFrame, Rect(0, 56, 1512, 889));
    EXPECT_EQ(*s.auxiliaryTopLeft, Rect(0, 945, 664, 37));
    EXPECT_EQ(*s.auxiliaryTopRight, Rect(848, 945, 664, 37));
    EXPECT_DOUBLE_EQ(s.frame.maxY() - s.visibleFrame.maxY(), 37);

    ASSERT_TRUE(server().applyPreset("desk"));
    screens = server().screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].name, "Unknown Display"); // still in its handshake
    EXPECT_EQ(*screens[0].uuid, "0B6E4D21-93C7-4F15-8A3E-6D2C91B7E05F");
    EXPECT_TRUE(screens[0].primary);
    EXPECT_EQ(screens[1].frame, Rect(204, -982, 1512, 982));
    Clock::advance(2.1);
    EXPECT_EQ(server().screens()[0].name, "DELL U2723QE");
    // The bar is the DELL's now: 24 tall, items right-aligned to 1920.
    auto bar = server().bar();
    EXPECT_DOUBLE_EQ(bar.height, 24);
    EXPECT_DOUBLE_EQ(item("com.apple.controlcenter", "Clock")->axFrame.maxX(), 1920 - 8);
    // The panel's bar top in global coordinates is 1080.
    ASSERT_EQ(server().setKnob("activeBarDisplay", "1"), "");
    EXPECT_DOUBLE_EQ(server().bar().top, 1080);
    EXPECT_DOUBLE_EQ(item("com.apple.controlcenter", "Clock")->axFrame.minY(), 1080 + 6);

    ASSERT_TRUE(server().applyPreset("clamshell"));
    EXPECT_EQ(server().screens().size(), 1u);
    EXPECT_EQ(server().onlineDisplays().size(), 1u);
}

TEST_F(Layout, UnpluggingTheMainDisplayMakesTheOtherMainAtTheOrigin) {
    ASSERT_TRUE(server().applyPreset("desk"));
    ASSERT_TRUE(server().disconnectDisplay(2));
    auto screens = server().screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_TRUE(screens[0].primary);
    EXPECT_EQ(screens[0].frame, Rect(0, 0, 1512, 982));
    // Its items are on its bar again.
    EXPECT_DOUBLE_EQ(item("com.apple.controlcenter", "Clock")->axFrame.maxX(), 1512 - 8);
    EXPECT_EQ(item("com.apple.controlcenter", "Clock")->state, ItemState::OnBar);

    // Unplugging a display that is not the main one moves nothing.
    ASSERT_TRUE(server().applyPreset("desk"));
    ASSERT_TRUE(server().applyPreset("virtual"));
    const auto before = server().screens();
    ASSERT_TRUE(server().disconnectDisplay(3));
    const auto after = server().screens();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].frame, before[0].frame);
    EXPECT_EQ(after[1].frame, Rect(204, -982, 1512, 982));
}

TEST_F(Layout, WithMenusTakingRoomItemsOverTheFrontAppsMenusGoOffStageInOrder) {
    ASSERT_TRUE(server().applyPreset("crowded"));
    EXPECT_TRUE(server().state()->knobs.menusTakeRoom);
    auto bar = server().bar();
    std::vector<platform::ws::ItemInfo> hidden, shown;
    for (auto& it : bar.items) (it.state == ItemState::OffScreen ? hidden : shown).push_back(it);
    ASSERT_FALSE(hidden.empty());
    ASSERT_FALSE(shown.empty());
    // The front app's menus end left of every drawn item; nothing hidden is drawn.
    double leftmostShown = 1e9;
    for (auto& it : shown) leftmostShown = std::min(leftmostShown, it.axFrame.minX());
    EXPECT_GT(leftmostShown, 300) << "the menus of the front app keep their room";
    for (auto& it : hidden) {
        EXPECT_FALSE(it.drawn);
        EXPECT_LT(it.axFrame.maxX(), -1) << it.autosave;
    }
    // Off stage, the hidden items keep their order.
    for (size_t i = 1; i < bar.items.size(); ++i)
        EXPECT_LT(bar.items[i].axFrame.minX(), bar.items[i - 1].axFrame.minX());

    ASSERT_EQ(server().setKnob("menusTakeRoom", "off"), "");
    size_t offNow = 0;
    for (auto& it : server().bar().items) offNow += it.state == ItemState::OffScreen;
    EXPECT_LT(offNow, hidden.size()) << "without the knob, items overlap the menus";
}

// As on a Mac, whatever the machine: the front app's menus keep their room
// and an item that would cover them is not shown.
TEST_F(Layout, TheFrontAppsMenusTakeTheirRoomOnEveryPreset) {
    const char* presets[] = {"", "desk", "clamshell", "virtual", "macos27", "crowded", "handshake", "headless"};
    for (const char* preset : presets) {
        SCOPED_TRACE(preset);
        ASSERT_TRUE(server().reset());
        if (*preset) {
            ASSERT_TRUE(server().applyPreset(preset));
        }
        EXPECT_TRUE(server().state()->knobs.menusTakeRoom);
    }
    ASSERT_TRUE(server().reset());
    for (const char* preset : {"", "desk", "clamshell", "virtual", "macos27"}) {
        SCOPED_TRACE(preset);
        if (*preset) {
            ASSERT_TRUE(server().applyPreset(preset));
        }
        // An item that reaches from the leftmost drawn one to near the bar's left edge.
        ASSERT_EQ(server().setKnob("menusTakeRoom", "off"), "");
        const auto bar = server().bar();
        double leftmost = bar.display.maxX();
        for (const auto& it : bar.items)
            if (it.state == ItemState::OnBar) leftmost = std::min(leftmost, it.axFrame.minX());
        const auto serial = ownItem(std::string("wide-") + preset, leftmost - bar.display.minX() - 60);
        ASSERT_EQ(server().item(serial)->state, ItemState::OnBar) << "it fits the bar";
        ASSERT_EQ(server().setKnob("menusTakeRoom", "on"), "");
        auto it = server().item(serial);
        ASSERT_TRUE(it);
        EXPECT_NE(it->state, ItemState::OnBar);
        EXPECT_FALSE(it->drawn);
        ASSERT_TRUE(server().removeItem(serial));
    }
}

TEST_F(Layout, TheFrontAppsPublishedMenusDecideHowMuchRoomTheyTake) {
    ASSERT_TRUE(server().applyPreset("crowded"));
    auto front = server().frontmostApp();
    ASSERT_TRUE(front);
    auto offScreen = [&] {
        size_t n = 0;
        for (auto& it : server().bar().items) n += it.state == ItemState::OffScreen;
        return n;
    };
    const size_t standard = offScreen();
    using platform::ws::MainMenuEntry;
    auto menu = [](std::vector<std::string> titles) {
        const MainMenuEntry hidden{1, "An item that never shows on the bar"};
        std::vector<MainMenuEntry> out;
        for (auto& t : titles) {
            out.push_back({0, t});
            out.push_back(hidden);
        }
        return out;
    };
    // Only the application menu: less room than File, Edit, View, Window and Help.
    ASSERT_TRUE(server().setMainMenu(front->pid, menu({"Anything"})));
    EXPECT_EQ(platform::ws::barMenuTitles(front->name, server().frontmostApp()->mainMenu),
              (std::vector<std::string>{front->name}));
    EXPECT_LT(offScreen(), standard);
    ASSERT_TRUE(server().setMainMenu(front->pid, menu({"App", "Edit", "Bookmarks and History", "Developer Tools",
                                                      "Window Arrangements", "Help"})));
    EXPECT_GT(offScreen(), standard);
    // Withdrawn: the standard menus again.
    ASSERT_TRUE(server().setMainMenu(front->pid, {}));
    EXPECT_EQ(offScreen(), standard);
}

TEST_F(Layout, HeadlessMachinesHaveNoBarAndItemsHaveNoFrames) {
    ASSERT_TRUE(server().applyPreset("headless"));
    EXPECT_TRUE(server().screens().empty());
    EXPECT_FALSE(server().bar().present);
    auto clock = item("com.apple.controlcenter", "Clock");
    EXPECT_DOUBLE_EQ(clock->axFrame.minX(), 0);
    EXPECT_DOUBLE_EQ(clock->axFrame.minY(), 0);
}

TEST(Geometry, WindowAndGlobalCoordinatesConvertBothWays) {
    const double P = 982;
    EXPECT_EQ(ws::windowToGlobal(Point{10, 982}, P), (Point{10, 0}));
    EXPECT_EQ(ws::windowToGlobal(Rect(0, 945, 664, 37), P), Rect(0, 0, 664, 37));
    EXPECT_EQ(ws::globalToWindow(ws::windowToGlobal(Rect(204, -982, 1512, 982), 1080), 1080), Rect(204, -982, 1512, 982));
    EXPECT_EQ(ws::windowToGlobal(Rect(204, -982, 1512, 982), 1080), Rect(204, 1080, 1512, 982));
}

} // namespace
