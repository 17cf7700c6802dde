// A Command-drag of a status item, posted as synthetic events: where it
// lands and the seat the window server stores for it.
#include <map>

#include "platform/defaults/DomainFile.hpp"
#include "platform/events/Events.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/fs/WriteBehind.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/platform/windowserver/SimMac.hpp"

using namespace platform;
using namespace simtest;
using events::EventType;

namespace {

class CommandDrag : public SimMacTest {
protected:
    void post(EventType type, Point at, uint64_t flags = events::kFlagCommand, int64_t number = 0,
              events::TapLocation tap = events::TapLocation::HID) {
        auto source = events::EventSource::create(events::SourceState::HIDSystem);
        auto e = events::Event::mouse(source.get(), type, at);
        e.flags = flags;
        e.mouseEventNumber = number;
        events::post(tap, e);
    }
    // Press on the item, drag, release at x in the middle of the bar.
    void drag(const ws::ItemInfo& it, double toX, double toY = 18, uint64_t flags = events::kFlagCommand) {
        Point from{it.axFrame.midX(), it.axFrame.midY()};
        post(EventType::LeftMouseDown, from, flags);
        for (int i = 1; i <= 4; ++i)
            post(EventType::LeftMouseDragged, {from.x + (toX - from.x) * i / 4, from.y + (toY - from.y) * i / 4}, flags);
        post(EventType::LeftMouseUp, {toX, toY}, flags);
    }
};

TEST_F(CommandDrag, ADropLandsBesideTheItemUnderItAndStoresTheSeat) {
    auto varnick = item("com.zentrova.varnick");      // 879..915, seat 1170
    auto ostrivane = item("com.kelvaroduvrenne.ostrivane.mac"); // 975..1015, seat 1090
    auto weather = item("com.apple.weather.menu");    // seat 1050
    // Over Ostrivane's right half: lands right of it, between Weather and Ostrivane.
    drag(*varnick, ostrivane->axFrame.midX() + 5);
    auto after = item("com.zentrova.varnick");
    EXPECT_DOUBLE_EQ(after->carried, (1050 + 1090) / 2.0);
    EXPECT_DOUBLE_EQ(*seat("com.zentrova.varnick"), after->carried);
    EXPECT_GT(after->axFrame.minX(), item("com.kelvaroduvrenne.ostrivane.mac")->axFrame.maxX());
    EXPECT_LT(after->axFrame.maxX(), item("com.apple.weather.menu")->axFrame.minX());
    // Neighbours keep their values.
    EXPECT_DOUBLE_EQ(*seat("com.kelvaroduvrenne.ostrivane.mac"), 1090);
    EXPECT_DOUBLE_EQ(item("com.apple.weather.menu")->carried, weather->carried);
    // The post log shows the lift and the move (the drag's six events are its last).
    auto log = events::postLog();
    ASSERT_GE(log.size(), 6u);
    EXPECT_TRUE(log[log.size() - 6].lifted);
    EXPECT_TRUE(log.back().moved);
}

TEST_F(CommandDrag, OverTheLeftHalfOfANeighbourItLandsLeftOfIt) {
    auto varnick = item("com.zentrova.varnick");
    auto nord = item("com.nordvpn.macos"); // 1150..1184, seat 970; Dropbox right of it (930)
    drag(*varnick, nord->axFrame.midX() - 3);
    auto after = item("com.zentrova.varnick");
    EXPECT_LT(after->axFrame.maxX(), item("com.nordvpn.macos")->axFrame.minX());
    EXPECT_GT(after->axFrame.minX(), item("com.apple.Spotlight")->axFrame.maxX());
    EXPECT_GT(after->carried, 970);
    EXPECT_LT(after->carried, 1010);
}

TEST_F(CommandDrag, ADropWhereTheItemSitsChangesNothing) {
    auto varnick = item("com.zentrova.varnick");
    drag(*varnick, varnick->axFrame.midX() + 2);
    EXPECT_DOUBLE_EQ(item("com.zentrova.varnick")->carried, 1170);
    EXPECT_DOUBLE_EQ(*seat("com.zentrova.varnick"), 1170);
}

TEST_F(CommandDrag, PinnedItemsStayPutAndNothingLandsRightOfThem) {
    // Drops land on the fixture's bar as laid out, over the front app's menus too.
    ASSERT_EQ(server().setKnob("menusTakeRoom", "off"), "");

    auto clock = item("com.apple.controlcenter", "Clock");
    drag(*clock, 200);
    EXPECT_DOUBLE_EQ(item("com.apple.controlcenter", "Clock")->axFrame.minX(), 1396);
    // A drop over the clock puts the item immediately left of Control Center.
    auto zel = item("com.zentrova.zelbrow");
    drag(*zel, 1450);
    auto after = item("com.zentrova.zelbrow");
    EXPECT_DOUBLE_EQ(after->axFrame.maxX(), 1350 - 12);
    // No unpinned right neighbour and d (174) is not below Battery's 100:
    // the seat is Battery's less one.
    EXPECT_DOUBLE_EQ(after->carried, 99);
}

TEST_F(CommandDrag, ADropBelowTheBarCommitsToTheFarLeftOrRemovesARemovableItem) {
    // Drops land on the fixture's bar as laid out, over the front app's menus too.
    ASSERT_EQ(server().setKnob("menusTakeRoom", "off"), "");

    auto varnick = item("com.zentrova.varnick");
    drag(*varnick, 600, 400);
    auto after = item("com.zentrova.varnick");
    EXPECT_DOUBLE_EQ(after->carried, 1644 + 36); // largest seat (ChatGPT's) + its width
    EXPECT_EQ(server().bar().items.back().serial, after->serial);

    auto zel = item("com.zentrova.zelbrow");
    drag(*zel, 600, 400);
    EXPECT_FALSE(item("com.zentrova.zelbrow")->laidOut);
    EXPECT_EQ(pref("com.zentrova.zelbrow", "NSStatusItem Visible Item-0")->asBool(), false);

    // Control Center's module item: its bits change (bit 2 off, bit 8 on).
    auto battery = item("com.apple.controlcenter", "Battery");
    drag(*battery, 600, 400);
    EXPECT_FALSE(item("com.apple.controlcenter", "Battery")->laidOut);
    EXPECT_EQ(pref("com.apple.controlcenter", "Battery", defaults::Host::Current)->asInteger(), 8);
}

// The seat a drop stores is read by every process from the owner's
// preferences; a drop that stores the seat already there leaves the file as
// it was, one that stores another replaces it.
TEST_F(CommandDrag, ADropStoringTheSeatAlreadyStoredLeavesThePreferencesAsTheyWere) {
    // Drops land on the fixture's bar as laid out, over the front app's menus too.
    ASSERT_EQ(server().setKnob("menusTakeRoom", "off"), "");

    const std::string path = defaults::domainPath("com.zentrova.varnick");
    const std::string key = "NSStatusItem Preferred Position Item-0";
    struct Case {
        const char* name;
        bool replaced;
    } cases[] = {
        {"below the bar: the far left seat", true},
        {"below the bar again: the same seat", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::FileStamp before = fs::stampOf(path);
        drag(*item("com.zentrova.varnick"), 600, 400);
        EXPECT_DOUBLE_EQ(item("com.zentrova.varnick")->carried, 1644 + 36); // ChatGPT's seat + its width
        fs::WriteBehind::drain(); // the seat is written behind
        EXPECT_EQ(!(fs::stampOf(path) == before), c.replaced);
        defaults::DomainFile other(path); // what another process reads
        ASSERT_TRUE(other.value(key));
        EXPECT_DOUBLE_EQ(*other.value(key)->asDouble(), 1644 + 36);
    }
    // A drop on the bar stores another seat: the file is replaced.
    const fs::FileStamp before = fs::stampOf(path);
    drag(*item("com.zentrova.varnick"), item("com.kelvaroduvrenne.ostrivane.mac")->axFrame.midX() + 5);
    fs::WriteBehind::drain();
    EXPECT_FALSE(fs::stampOf(path) == before);
    EXPECT_DOUBLE_EQ(*defaults::DomainFile(path).value(key)->asDouble(), item("com.zentrova.varnick")->carried);
}

TEST_F(CommandDrag, WithoutCommandItIsAClickThatOpensTheItemsMenu) {
    auto varnick = item("com.zentrova.varnick");
    drag(*varnick, 300, 18, 0);
    EXPECT_DOUBLE_EQ(item("com.zentrova.varnick")->carried, 1170);
    auto log = server().pressLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].serial, varnick->serial);
    bool menu = false;
    for (auto& w : server().windows())
        if (w.layer == ws::kPopUpMenuWindowLayer && w.ownerPid == varnick->pid) menu = true;
    EXPECT_TRUE(menu);
}

TEST_F(CommandDrag, PressesOverTheNotchOffScreenOrInGapsLiftNothing) {
    std::map<uint64_t, double> before;
    for (auto& i : server().bar().items) before[i.serial] = i.carried;
    const Point misses[] = {{700, 18}, {1239, 18}, {-50, 18}};
    for (auto p : misses) {
        post(EventType::LeftMouseDown, p);
        EXPECT_FALSE(events::postLog().back().lifted) << p.x;
        post(EventType::LeftMouseUp, {300, 18});
        EXPECT_FALSE(events::postLog().back().moved) << p.x;
    }
    for (auto& i : server().bar().items) {
        EXPECT_DOUBLE_EQ(before[i.serial], i.carried) << i.appName;
    }
}

TEST_F(CommandDrag, OnlyTheSessionAndHidTapsLandAndPostsToAPidNeverDo) {
    auto varnick = item("com.zentrova.varnick");
    Point from{varnick->axFrame.midX(), 18};
    auto e = events::Event::mouse(nullptr, EventType::LeftMouseDown, from);
    e.flags = events::kFlagCommand;
    events::postToPid(varnick->pid, e);
    auto up = events::Event::mouse(nullptr, EventType::LeftMouseUp, {300, 18});
    events::postToPid(varnick->pid, up);
    EXPECT_DOUBLE_EQ(item("com.zentrova.varnick")->carried, 1170);
    EXPECT_EQ(events::postLog().back().route, "pid");

    post(EventType::LeftMouseDown, from, events::kFlagCommand, 0, events::TapLocation::Session);
    post(EventType::LeftMouseUp, {300, 18}, events::kFlagCommand, 0, events::TapLocation::Session);
    EXPECT_NE(item("com.zentrova.varnick")->carried, 1170);
}

TEST_F(CommandDrag, AnAbandonedDragEndsWhereItIs) {
    auto varnick = item("com.zentrova.varnick");
    post(EventType::LeftMouseDown, {varnick->axFrame.midX(), 18});
    Clock::advance(5.5);
    post(EventType::LeftMouseUp, {300, 18});
    EXPECT_DOUBLE_EQ(item("com.zentrova.varnick")->carried, 1170);
}

TEST_F(CommandDrag, FromMacOS27PressesNeedANumberAboveTheHighMark) {
    ASSERT_TRUE(server().setOsVersion("27.0"));
    auto tarrowin = item("com.zentrova.tarrowindrive");
    ASSERT_EQ(tarrowin->state, ws::ItemState::OnBar);
    Point from{tarrowin->axFrame.midX(), 18};
    uint32_t count = events::EventSource::counterForEventType(events::SourceState::HIDSystem, EventType::LeftMouseDown) +
                     events::EventSource::counterForEventType(events::SourceState::HIDSystem, EventType::RightMouseDown) +
                     events::EventSource::counterForEventType(events::SourceState::HIDSystem, EventType::OtherMouseDown);
    ASSERT_EQ(count, 1848u + 52u);
    // Unnumbered: delivered and counted, but no drag.
    post(EventType::LeftMouseDown, from, events::kFlagCommand, 0);
    post(EventType::LeftMouseUp, {1160, 18}, events::kFlagCommand, 0);
    EXPECT_DOUBLE_EQ(item("com.zentrova.tarrowindrive")->carried, 1130);
    EXPECT_EQ(events::EventSource::counterForEventType(events::SourceState::HIDSystem, EventType::LeftMouseDown), 1849u);
    // Numbered above the high mark (the counters now sum to 1901): lands.
    post(EventType::LeftMouseDown, from, events::kFlagCommand, 1902);
    post(EventType::LeftMouseDragged, {1170, 18}, events::kFlagCommand, 1902);
    post(EventType::LeftMouseUp, {1160, 18}, events::kFlagCommand, 1902);
    EXPECT_NE(item("com.zentrova.tarrowindrive")->carried, 1130);
    // The same number again is not above the mark any more.
    auto again = item("com.zentrova.tarrowindrive");
    post(EventType::LeftMouseDown, {again->axFrame.midX(), 18}, events::kFlagCommand, 1902);
    post(EventType::LeftMouseUp, {1000, 18}, events::kFlagCommand, 1902);
    EXPECT_DOUBLE_EQ(item("com.zentrova.tarrowindrive")->carried, again->carried);
}

TEST_F(CommandDrag, AClosedCurtainsLeftHalfDropsBehindTheDivider) {
    // Drops land on the fixture's bar as laid out, over the front app's menus too.
    ASSERT_EQ(server().setKnob("menusTakeRoom", "off"), "");

    // The product's divider at 10000: its visible extent runs from the
    // display's left edge to its right edge.
    ws::WindowServer::ProcessInfo info{getpid(), "com.zentrova.orvelline", "Orvelline", std::nullopt, "/x/orvelline",
                                      ws::Policy::Accessory};
    ASSERT_TRUE(server().registerProcess(info));
    setPref("com.zentrova.orvelline", "NSStatusItem Preferred Position orvelline.hide.separator", Value(908.0));
    ws::ItemRequest req;
    req.autosave = "orvelline.hide.separator";
    req.length = 10000;
    auto divider = server().createItem(getpid(), req);
    ASSERT_TRUE(divider);
    auto d = server().item(*divider);
    EXPECT_LT(d->axFrame.minX(), -1);
    auto wifi = item("com.apple.controlcenter", "WiFi");
    drag(*wifi, 100); // the bar's left end: left half of the divider's extent
    auto after = item("com.apple.controlcenter", "WiFi");
    EXPECT_LT(after->axFrame.minX(), -1);
    EXPECT_GT(after->carried, 908);
    EXPECT_LT(after->carried, 930);
    // The seat is written for the product's own items too.
    auto dropbox = item("com.getdropbox.dropbox");
    EXPECT_LT(dropbox->axFrame.minX(), -1);
}

} // namespace
