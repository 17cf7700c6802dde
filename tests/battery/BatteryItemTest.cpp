// The battery item on virtual time with the simulated laptop: its watches
// made once however often it syncs, the lid settle's five re-draws, the
// charging signal's two refreshes, the viewer poll, the silent-device ask,
// the charging resolver's corrections, a stale read landing late, the
// Mac's name beside the picture, and the item standing down.
#include "tests/panels/PanelsTestSupport.hpp"

#include "Orvelline/battery/BTFrameworkLevels.hpp"
#include "Orvelline/battery/BatteryItem.hpp"
#include "Orvelline/battery/BluetoothProbe.hpp"
#include "Orvelline/battery/BatteryServices.hpp"
#include "Orvelline/items/CombinedSwitch.hpp"
#include "platform/bluetooth/Bluetooth.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/support/Patience.hpp"

#include <chrono>
#include <thread>

using namespace orv;
using platform::Clock;
using platform::Defaults;
using platform::Value;
namespace S = BatteryServices;

namespace {

class BatteryItemTest : public paneltest::PanelsTest {
protected:
    void SetUp() override {
        PanelsTest::SetUp();
        saved_ = {S::watchCharging, S::remoteViewers, S::macNameShown, S::macNameFollowsViewers, S::macNameImage};
        BatteryItem::lastShown().reset();
        BatteryItem::lastDesktop().reset();
        BatteryItem::ombrelViewers() = 0;
        // An accessory report an earlier test read would stand in for this one's.
        BatteryService::resetProbeForTests();
        item = BatteryItem::Item::make();
    }
    void TearDown() override {
        item.reset();
        orvtest::settleOffMainWork();
        BTFrameworkLevels::resetForTesting(); // lets go of a prompt's asker
        std::tie(S::watchCharging, S::remoteViewers, S::macNameShown, S::macNameFollowsViewers, S::macNameImage) =
            saved_;
        BatteryItem::lastShown().reset();
        BatteryItem::lastDesktop().reset();
        BatteryItem::ombrelViewers() = 0;
        BatteryService::resetProbeForTests();
        Defaults::standard().remove(CombinedSwitch::key);
        Defaults::standard().remove(BatteryItem::enabledKey);
        PanelsTest::TearDown();
    }
    // Syncs and lets the read land.
    void shown() {
        item->sync();
        ASSERT_TRUE(orvtest::settleOffMainWork());
    }
    static size_t ownItems() { return platform::ui::StatusBar::system().items().size(); }

    std::shared_ptr<BatteryItem::Item> item;
    std::tuple<decltype(S::watchCharging), decltype(S::remoteViewers), decltype(S::macNameShown),
               decltype(S::macNameFollowsViewers), decltype(S::macNameImage)>
        saved_;
};

BTDevice silentDevice(const std::string& name) {
    BTDevice d;
    d.name = name;
    return d;
}

TEST_F(BatteryItemTest, TwoSyncsLeaveOneOfEverythingAndEachRefreshesOnce) {
    item->sync();
    item->sync();
    EXPECT_EQ(item->refreshes(), 2);
    ASSERT_TRUE(item->item());
    // Before the first reading lands, a blank as wide as a full battery holds the seat.
    EXPECT_GT(item->item()->record().contentWidth, 20);
    EXPECT_TRUE(item->item()->button()->attributedTitle().value_or(platform::AttributedString()).string().empty());
    ASSERT_TRUE(orvtest::settleOffMainWork());
    ASSERT_TRUE(item->item());
    EXPECT_EQ(ownItems(), 1u);
    EXPECT_EQ(item->item()->autosaveName(), "orvelline.battery");
    EXPECT_EQ(item->item()->button()->identifier(), "orvelline.battery");
    EXPECT_TRUE(item->timerRunning());
    EXPECT_TRUE(item->watchesPowerSources());
    EXPECT_TRUE(item->watchesCharging());
    EXPECT_TRUE(item->observesBluetoothAnswer());
    EXPECT_EQ(item->folderWatches(), 2u) << "both of the lid state's folders exist on a booted Mac";

    ASSERT_TRUE(BatteryItem::lastShown());
    ASSERT_TRUE(BatteryItem::lastShown()->mac);
    EXPECT_EQ(BatteryItem::lastShown()->mac->percent, 76);
    EXPECT_EQ(BatteryItem::lastShown()->layout, "column");
    EXPECT_EQ(item->previewText(), BatteryItem::lastShown()->preview);
    ASSERT_TRUE(item->item()->button()->image());
    EXPECT_EQ(item->item()->button()->image()->size(), BatteryItem::lastShown()->image->size());
    EXPECT_FALSE(BatteryItem::lastDesktop());
}

// An accessory that leaves is no longer counted connected a moment after
// the system's change notice, not at the next timer's read.
TEST_F(BatteryItemTest, AnAccessoryThatLeavesIsOffTheItemAtTheNotice) {
    shown();
    EXPECT_TRUE(item->followsBluetoothChanges());
    const auto connected = [this](const std::string& name) {
        const auto& d = item->reading().devices;
        return std::any_of(d.begin(), d.end(), [&](const BTDevice& x) { return x.name == name && x.connected; });
    };
    ASSERT_TRUE(connected("Magic Mouse"));
    ASSERT_TRUE(BatteryService::reportCurrent());
    const int before = item->refreshes();
    ASSERT_TRUE(platform::bluetooth::removeDevice("Magic Mouse"));
    // The notice crosses the simulated Mac's wire: the report is stale once it is in.
    for (orvtest::Patience patience; patience.left() && BatteryService::reportCurrent();) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Clock::advance(0); // the main queue's blocks, the clock kept
    }
    ASSERT_FALSE(BatteryService::reportCurrent()) << "the notice never came";
    EXPECT_EQ(item->refreshes(), before) << "read a moment after the notice, not at it";
    Clock::advance(BatteryItem::btNoticeSettle + 0.01);
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(item->refreshes(), before + 1);
    EXPECT_FALSE(connected("Magic Mouse"));
    EXPECT_TRUE(connected("Magic Keyboard"));
}

TEST_F(BatteryItemTest, TheSwitchAndTheCombinedItemTakeItOffTheBar) {
    const std::vector<std::pair<const char*, bool>> standDowns = {{CombinedSwitch::key, true},
                                                                  {BatteryItem::enabledKey, false}};
    for (const auto& [key, value] : standDowns) {
        shown();
        ASSERT_TRUE(item->item()) << key;
        Defaults::standard().set(key, Value(value));
        EXPECT_FALSE(BatteryItem::isEnabled()) << key;
        item->sync();
        EXPECT_FALSE(item->item()) << key;
        EXPECT_EQ(ownItems(), 0u) << key;
        EXPECT_FALSE(item->timerRunning()) << key;
        EXPECT_FALSE(item->watchesPowerSources()) << key;
        EXPECT_FALSE(item->watchesCharging()) << key;
        EXPECT_FALSE(item->followsBluetoothChanges()) << key;
        EXPECT_EQ(item->folderWatches(), 0u) << key;
        EXPECT_FALSE(item->reading().mac) << key;
        EXPECT_FALSE(BatteryItem::lastShown()) << key << ": nothing on the bar to report";
        EXPECT_TRUE(item->observesBluetoothAnswer()) << key << ": kept for the item's life";
        Defaults::standard().remove(key);
    }
}

TEST_F(BatteryItemTest, FolderEventsRedrawFiveTimesAfterTheLastOne) {
    shown();
    const int before = item->renders();
    item->settleClamshell();
    Clock::advance(0.1);
    item->settleClamshell();
    Clock::advance(0.1);
    item->settleClamshell();
    // Offsets from the last event, with the renders owed by then.
    const std::vector<std::pair<double, int>> marks = {{0.29, 0}, {0.301, 1}, {0.99, 1},  {1.001, 2}, {2.49, 2},
                                                       {2.501, 3}, {4.99, 3},  {5.001, 4}, {7.99, 4},  {8.001, 5},
                                                       {20, 5}};
    double at = 0;
    for (const auto& [offset, renders] : marks) {
        Clock::advance(offset - at);
        at = offset;
        EXPECT_EQ(item->renders() - before, renders) << "at " << offset << " s";
    }
    EXPECT_EQ(item->refreshes(), 1) << "a settle re-draws without reading";
}

TEST_F(BatteryItemTest, AChargingSignalRefreshesAtOnceAndAgainShortlyAfter) {
    std::function<void()> signalled;
    S::watchCharging = [&](std::function<void()> f) -> std::optional<int32_t> {
        signalled = std::move(f);
        return 7;
    };
    shown();
    ASSERT_TRUE(signalled);
    EXPECT_EQ(item->refreshes(), 1);
    signalled();
    EXPECT_EQ(item->refreshes(), 2);
    Clock::advance(0.59);
    EXPECT_EQ(item->refreshes(), 2);
    Clock::advance(0.01);
    EXPECT_EQ(item->refreshes(), 3);
    ASSERT_TRUE(orvtest::settleOffMainWork());
}

TEST_F(BatteryItemTest, ViewersComingAndGoingRedrawOnlyWhenBeingWatchedChanges) {
    int viewers = 0;
    S::remoteViewers = [&] { return viewers; };
    S::macNameFollowsViewers = [] { return true; };
    shown();
    EXPECT_TRUE(item->viewerPollRunning());
    const std::string log = orv::EventLog::path();
    orv::EventLog::record("test.mark", "viewers");
    const std::vector<std::tuple<int, int, const char*>> steps = {
        {2, 1, "viewer connected: name on"}, {3, 0, nullptr}, {0, 1, "no viewer: name off"}, {0, 0, nullptr}};
    for (const auto& [count, renders, line] : steps) {
        viewers = count;
        const int before = item->renders();
        Clock::advance(BatteryItem::ombrelInterval);
        EXPECT_EQ(item->renders() - before, renders) << count;
        EXPECT_EQ(BatteryItem::ombrelViewers(), count);
    }
    const auto lines = paneltest::logLines(log);
    const auto mark = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.find("test.mark") != std::string::npos; });
    ASSERT_NE(mark, lines.end());
    std::vector<std::string> ombrel;
    for (auto it = mark; it != lines.end(); ++it)
        if (const size_t at = it->find("battery.ombrel"); at != std::string::npos)
            ombrel.push_back(it->substr(it->find_first_not_of(' ', at + std::strlen("battery.ombrel"))));
    EXPECT_EQ(ombrel, (std::vector<std::string>{"viewer connected: name on", "no viewer: name off"}));
}

TEST_F(BatteryItemTest, TwoSilentDevicesAtAClickAskBluetoothOnce) {
    shown();
    BatteryReading reading = item->reading();
    reading.devices = {silentDevice("Pencil"), silentDevice("Trackpad")};
    item->apply(100, reading, std::nullopt);
    item->clicked();
    int prompts = 0;
    for (const auto& p : platform::privacy::prompts()) prompts += p.service == platform::privacy::Service::Bluetooth;
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(PanelPresenter::shared().isShown());
}

TEST_F(BatteryItemTest, TheResolverCorrectsTheReportAndItsReasons) {
    struct Case {
        bool reported;
        std::optional<int64_t> reason, inhibit;
        bool resolved;
        std::optional<int64_t> wantReason, wantInhibit;
    };
    const std::vector<Case> cases = {
        {true, std::nullopt, std::nullopt, false, 1, std::nullopt},   // a reason of 1 when none was reported
        {true, 4, std::nullopt, false, 4, std::nullopt},              // a reported reason is kept
        {false, 4, 2, true, std::nullopt, std::nullopt},              // charging clears both
        {false, 4, 2, false, 4, 2},                                   // agreeing changes nothing
    };
    for (const Case& c : cases) {
        MacBattery mac{.percent = 79, .isCharging = c.reported, .isPluggedIn = true};
        mac.notChargingReason = c.reason;
        mac.chargerInhibitReason = c.inhibit;
        BatteryItem::Item::settleCharging(mac, c.resolved);
        EXPECT_EQ(mac.isCharging, c.resolved);
        EXPECT_EQ(mac.notChargingReason, c.wantReason);
        EXPECT_EQ(mac.chargerInhibitReason, c.wantInhibit);
    }
}

TEST_F(BatteryItemTest, AnOlderReadLandingLateIsDropped) {
    shown();
    BatteryReading newer = item->reading(), older = item->reading();
    newer.mac->percent = 50;
    older.mac->percent = 90;
    item->apply(100, newer, std::nullopt);
    const size_t samples = item->history().size();
    const int renders = item->renders();
    item->apply(99, older, std::nullopt);
    EXPECT_EQ(item->reading().mac->percent, 50);
    EXPECT_EQ(BatteryItem::lastShown()->mac->percent, 50);
    EXPECT_EQ(item->history().size(), samples) << "no sample from the stale read";
    EXPECT_EQ(item->renders(), renders);
}

TEST_F(BatteryItemTest, TheMacsNameFollowsThePictureFivePointsAfterIt) {
    std::vector<double> leadings;
    S::macNameShown = [](int) { return true; };
    S::macNameImage = [&](const std::string& name, double leading) {
        leadings.push_back(leading);
        return platform::Image::withHandler({40, 14}, false, [](platform::Context&, const platform::Rect&) {
                   return true;
               }).value();
    };
    shown();
    ASSERT_TRUE(BatteryItem::computerName());
    const auto& button = *item->item()->button();
    ASSERT_EQ(BatteryItem::lastShown()->imagePosition, platform::ui::ImagePosition::ImageOnly);
    EXPECT_EQ(button.imagePosition(), platform::ui::ImagePosition::ImageLeading) << "so the name shows";
    ASSERT_FALSE(leadings.empty());
    EXPECT_EQ(leadings.back(), 5);
    ASSERT_TRUE(button.attributedTitle());
    const auto& runs = button.attributedTitle()->runs();
    ASSERT_FALSE(runs.empty());
    ASSERT_TRUE(runs.back().attributes.attachment);
    EXPECT_EQ(runs.back().attributes.attachment->bounds.width(), 40);
}

TEST_F(BatteryItemTest, TheDropdownOpensInAWindowInLightAndDark) {
    shown();
    BatteryReading reading = item->reading();
    ASSERT_TRUE(reading.mac);
    reading.fetchedAt = 0; // the picture must not follow the clock
    item->apply(100, reading, std::nullopt);
    item->clicked();
    const auto& popover = PanelPresenter::shared().popover();
    ASSERT_TRUE(popover && popover->isShown());
    const auto window = popover->window();
    ASSERT_TRUE(window);
    for (const auto& [look, name] : {std::pair{platform::Appearance::aqua(), "battery-window-light"},
                                     std::pair{platform::Appearance::darkAqua(), "battery-window-dark"}}) {
        window->setAppearance(look);
        const auto bitmap = window->renderBitmap(2);
        ASSERT_TRUE(bitmap) << name;
        paneltest::expectLooksLike(*bitmap, name);
    }
}

} // namespace
