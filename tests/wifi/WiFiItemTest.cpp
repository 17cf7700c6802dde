// The Wi-Fi item on virtual time with scripted readings: its switch and the
// system icon, redraws only on change, the speed readout and the cable
// traffic, the marks, the dropdown and its live updates, the hero reading
// and its verb.
#include "tests/panels/PanelsTestSupport.hpp"
#include "tests/wifi/WiFiTestSupport.hpp"

#include <mutex>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/wifi/AppleWiFiIcon.hpp"
#include "Orvelline/wifi/InstantHotspot.hpp"
#include "Orvelline/wifi/RoutePeer.hpp"
#include "Orvelline/wifi/WiFiItem.hpp"
#include "Orvelline/wifi/WiFiLook.hpp"
#include "Orvelline/wifi/WiFiPanelView.hpp"
#include "Orvelline/wifi/WiFiScanner.hpp"
#include "Orvelline/wifi/WiFiSpeed.hpp"
#include "Orvelline/wifi/WiFiVerbs.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/SecureTextField.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/wifi/Network.hpp"
#include "platform/wifi/WiFi.hpp"

using namespace orv;
using platform::Clock;
using platform::Value;

namespace {

constexpr double kWiFiItemStart = 1'796'000'000.0;

WiFiSnapshot homeReading(int rssi = -50) {
    return {.hasInterface = true, .powerOn = true, .rssi = rssi, .noise = -92, .rateMbps = 866, .bandRaw = 2,
            .channel = 149, .phyRaw = 6, .widthRaw = 3, .securityRaw = 4, .ssid = "Test User\u2019s Home",
            .interfaceName = "en0",
            .route = InternetRoute{.kind = InternetRoute::Kind::wifi, .bsd = "en0", .display = "Wi-Fi"}};
}

InternetRoute wiredRoute() {
    return {.kind = InternetRoute::Kind::ethernet, .bsd = "en7", .display = "Ethernet", .gateway = "192.168.1.254"};
}

class WiFiItemTest : public paneltest::PanelsTest {
protected:
    std::mutex mu;
    WiFiSnapshot next = homeReading();
    int reads = 0;
    std::shared_ptr<WiFiItem> item;

    void SetUp() override {
        PanelsTest::SetUp();
        Clock::useVirtual(kWiFiItemStart);
        ASSERT_TRUE(platform::wifi::reset());
        item = WiFiItem::make();
        item->reader = [this] {
            std::lock_guard lock(mu);
            ++reads;
            return next;
        };
    }
    void TearDown() override {
        item.reset();
        ASSERT_TRUE(orvtest::settleOffMainWork());
        orvtest::resetWiFiShared();
        auto& defaults = platform::Defaults::standard();
        for (const char* key : {WiFiItem::enabledKey, WiFiSpeed::modeKey, AppleWiFiIcon::hidByUsKey, RoutePeer::askedKey,
                                CableIcons::key})
            defaults.remove(key);
        (void)platform::wifi::reset();
        platform::privacy::reset(platform::privacy::Service::Location, platform::privacy::effectiveClient());
        PanelsTest::TearDown();
    }
    void setReading(const WiFiSnapshot& s) {
        std::lock_guard lock(mu);
        next = s;
    }
    int readCount() {
        std::lock_guard lock(mu);
        return reads;
    }
    // Virtual time in tenths, letting each read land before the clock moves on.
    static void pass(double seconds) {
        for (int i = 0, n = int(seconds * 10 + 0.5); i < n; ++i) {
            Clock::advance(0.1);
            ASSERT_TRUE(orvtest::settleOffMainWork());
        }
    }
    void turnOn() {
        platform::Defaults::standard().set(WiFiItem::enabledKey, Value(true));
        item->sync();
        ASSERT_TRUE(orvtest::settleOffMainWork());
    }
    static size_t itemsNamed(const std::string& name) {
        size_t n = 0;
        for (const auto& i : platform::ui::StatusBar::system().items()) n += i->autosaveName() == name;
        return n;
    }
    static int statCount(const std::string& id) {
        for (const auto& s : Stats::snapshot())
            if (s.id == id) return s.count;
        return 0;
    }
};

} // namespace

TEST_F(WiFiItemTest, TheSwitchIsAStoredBooleanAndOnlyThat) {
    auto& defaults = platform::Defaults::standard();
    const std::optional<Value> values[] = {std::nullopt, Value(1), Value("true"), Value(false)};
    for (const auto& v : values) {
        if (v) defaults.set(WiFiItem::enabledKey, *v);
        else defaults.remove(WiFiItem::enabledKey);
        EXPECT_FALSE(WiFiItem::isEnabled());
        item->sync();
        EXPECT_FALSE(item->item());
        EXPECT_FALSE(item->hasTimer());
    }
    turnOn();
    item->sync();
    EXPECT_EQ(itemsNamed(WiFiItem::autosaveName), 1u) << "twice on: one status item";
    EXPECT_TRUE(item->hasTimer());
    EXPECT_EQ(item->item()->button()->identifier(), WiFiItem::autosaveName);
    EXPECT_EQ(WiFiItem::current(), item);

    defaults.set(WiFiItem::enabledKey, Value(false));
    item->sync();
    EXPECT_EQ(itemsNamed(WiFiItem::autosaveName), 0u);
    EXPECT_FALSE(item->hasTimer());
    EXPECT_EQ(item->snapshot(), WiFiSnapshot{});
}

TEST_F(WiFiItemTest, ReadingsRedrawOnlyWhenTheyChange) {
    platform::Defaults::standard().set(WiFiItem::enabledKey, Value(true));
    item->sync();
    ASSERT_TRUE(item->item());
    EXPECT_EQ(item->item()->record().contentWidth, platform::ui::StatusItem::squareContent)
        << "the fan's square holds the seat until the first reading is drawn";
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(readCount(), 1) << "the first read starts at once";
    ASSERT_TRUE(item->item()->button()->image());
    EXPECT_TRUE(item->item()->isVisible());
    EXPECT_EQ(item->item()->button()->toolTip(), "Wi-Fi: Test User\u2019s Home, excellent signal");
    const int drawn = item->draws;

    pass(WiFiItem::refreshInterval);
    EXPECT_EQ(readCount(), 2);
    EXPECT_EQ(item->draws, drawn) << "an equal reading costs no redraw";

    setReading(homeReading(-80));
    pass(WiFiItem::refreshInterval);
    EXPECT_EQ(item->draws, drawn + 1);
    EXPECT_EQ(item->item()->button()->toolTip(), "Wi-Fi: Test User\u2019s Home, weak signal");

    // A stored cable look differing from the one drawn redraws on an equal reading; a sync always does.
    platform::Defaults::standard().set(CableIcons::key, Value("stacked"));
    pass(WiFiItem::refreshInterval);
    EXPECT_EQ(item->draws, drawn + 2) << "the new look is drawn";
    pass(WiFiItem::refreshInterval);
    EXPECT_EQ(item->draws, drawn + 2);
    item->sync();
    pass(0.1);
    EXPECT_EQ(item->draws, drawn + 3) << "a sync redraws an unchanged reading";
    platform::Defaults::standard().remove(CableIcons::key);
    pass(WiFiItem::refreshInterval);

    setReading({.hasInterface = true});
    pass(WiFiItem::refreshInterval);
    EXPECT_EQ(WiFiLook::symbolName(item->snapshot(), CableIcon::wiredGlobe), "wifi.slash");
    EXPECT_TRUE(item->item()->isVisible()) << "Wi-Fi off shows the slashed fan";

    setReading({});
    pass(WiFiItem::refreshInterval);
    EXPECT_FALSE(item->item()->isVisible()) << "no interface hides the item";
}

TEST_F(WiFiItemTest, TheSpeedReadoutShowsZeroUntilTwoSamplesThenBytesPerSecond) {
    namespace net = platform::network;
    platform::Defaults::standard().set(WiFiSpeed::modeKey, Value(std::string("always")));
    ASSERT_TRUE(net::setRate("en0", 0, 0));
    ASSERT_TRUE(net::setCounters("en0", 1'000'000, 50'000));
    turnOn();
    ASSERT_TRUE(item->hasSpeedTimer());
    EXPECT_FALSE(item->rates());
    EXPECT_EQ(item->heroReading()["down"], Value(std::string("0 B/s")));

    ASSERT_TRUE(net::setCounters("en0", 2'250'000, 90'000));
    pass(WiFiItem::speedInterval);
    ASSERT_TRUE(item->rates());
    EXPECT_EQ(WiFiSpeed::ratePair(item->rates()->first, item->rates()->second),
              (std::pair<std::string, std::string>{"1.25 MB/s", "0.04 MB/s"}));

    pass(WiFiItem::refreshInterval - WiFiItem::speedInterval);
    EXPECT_TRUE(item->hasSpeedTimer()) << "the 5 s refresh keeps the running readout";
    EXPECT_EQ(item->rates()->first, 0) << "counters that did not move read zero";

    platform::Defaults::standard().set(WiFiSpeed::modeKey, Value(std::string("off")));
    pass(WiFiItem::refreshInterval);
    EXPECT_FALSE(item->hasSpeedTimer());
    EXPECT_FALSE(item->rates());
    EXPECT_FALSE(item->heroReading().contains("down"));
}

TEST_F(WiFiItemTest, CableTrafficNeedsTwoReadingsOfTheSameInterface) {
    namespace net = platform::network;
    ASSERT_TRUE(net::setInterface("en7", "Ethernet", "Ethernet"));
    ASSERT_TRUE(net::setCounters("en7", 10'000'000, 1'000'000));
    WiFiSnapshot wired = homeReading();
    wired.route = wiredRoute();
    setReading(wired);
    turnOn();
    EXPECT_FALSE(item->cableRate()) << "the first reading after a route change has no rate";
    EXPECT_EQ(item->heroReading()["liveSpeed"], Value(std::string("Measuring\u2026")));

    ASSERT_TRUE(net::setCounters("en7", 60'000'000, 6'000'000));
    pass(WiFiItem::refreshInterval);
    ASSERT_TRUE(item->cableRate());
    EXPECT_EQ(*item->cableRate(), (CableRate{10'000'000, 1'000'000}));

    ASSERT_TRUE(net::setCounters("en7", 5, 5));
    pass(WiFiItem::refreshInterval);
    EXPECT_EQ(*item->cableRate(), (CableRate{10'000'000, 1'000'000})) << "counters that went back keep the rate";

    setReading(homeReading());
    pass(WiFiItem::refreshInterval);
    EXPECT_FALSE(item->cableRate());
    EXPECT_EQ(item->heroReading()["liveSpeed"], Value(std::string()));
}

TEST_F(WiFiItemTest, MarksAgeOutAndLandingOnTheNetworkEndsItsJoin) {
    turnOn();
    const double now = Clock::wall();
    item->joining = {{"Cafe", now}, {"hs:A1", now}, {"hs:B2", now}, {"Office", now}};
    item->joinsInFlight = {"hs:A1"};
    item->failed = {{"Lab", {now, "Out of range"}}};
    InstantHotspot::shared().devices = {{.id = "B2", .name = "test user's iphone"}};

    WiFiSnapshot onPhone = homeReading();
    onPhone.ssid = "Test User\u2019s iPhone";
    setReading(onPhone);
    pass(WiFiItem::refreshInterval);
    EXPECT_FALSE(item->joining.contains("hs:B2")) << "the phone whose hotspot the Mac joined";
    EXPECT_TRUE(item->joining.contains("Cafe"));
    EXPECT_TRUE(item->failed.contains("Lab"));
    pass(WiFiItem::refreshInterval);
    EXPECT_FALSE(item->failed.contains("Lab")) << "a failure shows 8 s: gone at the 10 s tick";

    pass(20);
    EXPECT_FALSE(item->joining.contains("Cafe")) << "a join mark lasts 30 s";
    EXPECT_TRUE(item->joining.contains("hs:A1")) << "90 s while its join runs";
    pass(60);
    EXPECT_TRUE(item->joining.empty());
    EXPECT_TRUE(item->joinsInFlight.empty());
}

TEST_F(WiFiItemTest, APressOpensTheDropdownScansAndKeepsATypedPasswordFromLiveUpdates) {
    namespace privacy = platform::privacy;
    ASSERT_TRUE(privacy::grant(privacy::Service::Location, privacy::effectiveClient())) << "scans name networks";
    turnOn();
    const int scansBefore = platform::wifi::machineInterface()->scanScript.asked;
    item->askingPassword = "Stale";
    item->clicked();
    ASSERT_TRUE(orvtest::settleOffMainWork());
    auto panel = item->panel();
    ASSERT_TRUE(panel && panel->window());
    EXPECT_FALSE(item->askingPassword) << "a press closes every prompt";
    EXPECT_EQ(platform::wifi::machineInterface()->scanScript.asked, scansBefore + 1);
    EXPECT_EQ(statCount("wifi.panel"), 1);
    EXPECT_TRUE(InstantHotspot::shared().isBrowsing());
    EXPECT_TRUE(paneltest::anyContains(panel->texts, "Test User\u2019s Home"));

    const auto listed = item->model();
    ASSERT_FALSE(listed.other.empty());
    const std::string network = listed.other.front().ssid;
    // A failure mark shows, and the tick that ages it out rebuilds the dropdown.
    item->failed[network] = {Clock::wall(), "Out of range"};
    item->rebuildPanel(false);
    EXPECT_TRUE(paneltest::anyContains(panel->texts, "Out of range"));
    pass(2 * WiFiItem::refreshInterval);
    EXPECT_FALSE(paneltest::anyContains(panel->texts, "Out of range"));

    // While a password is typed, scan results do not rebuild the row away.
    item->askingPassword = network;
    item->rebuildPanel(true);
    ASSERT_TRUE(panel->passwordField());
    panel->passwordField()->setSecureText("typed");
    WiFiScanner::shared().apply({});
    WiFiScanner::shared().onChange();
    EXPECT_EQ(panel->passwordField()->secureText(), "typed");
    EXPECT_TRUE(paneltest::anyContains(panel->texts, "Password for " + network));
    panel->actions().onCancelPassword();
    EXPECT_FALSE(item->askingPassword);
    EXPECT_FALSE(panel->passwordField()) << "cancelling rebuilds without the row";

    const std::string mark = "wifi-item-test " + std::to_string(::getpid()) + " " + std::to_string(Clock::wall());
    EventLog::record("test.mark", mark);
    panel->actions().onOther();
    panel->actions().onOpenLocalNetwork();
    panel->actions().onOpenOstrivane();
    const auto opened = platform::ui::feedback::recorded();
    EXPECT_TRUE(paneltest::anyContains(opened, WiFiItem::settingsURL));
    EXPECT_TRUE(paneltest::anyContains(opened, WiFiItem::localNetworkURL));
    EventLog::q().sync([] {});
    const std::string log = EventLog::dump();
    const std::string since = log.substr(std::min(log.rfind(mark), log.size()));
    EXPECT_NE(since.find("opened Local Network settings from the Cable section"), std::string::npos);
    EXPECT_NE(since.find("opened from the Wi-Fi panel (hotspot without Ostrivane)"), std::string::npos);

    // The tick stops the phone search once the dropdown is closed.
    PanelPresenter::shared().resetForTests();
    pass(WiFiItem::refreshInterval);
    EXPECT_FALSE(InstantHotspot::shared().isBrowsing());
}

TEST_F(WiFiItemTest, PastAThunderboltCableAPressAsksThePeerAndItsNewsRefreshes) {
    WiFiSnapshot bridged = homeReading();
    bridged.route = InternetRoute{.kind = InternetRoute::Kind::thunderbolt, .bsd = "bridge0",
                                  .display = "Thunderbolt Bridge", .gateway = "192.168.2.1"};
    setReading(bridged);
    turnOn();
    EXPECT_NE(platform::Defaults::standard().getBool(RoutePeer::askedKey), true)
        << "a reading asks on its own only once the person has asked";
    item->clicked();
    EXPECT_EQ(platform::Defaults::standard().getBool(RoutePeer::askedKey), true);
    ASSERT_TRUE(orvtest::settleOffMainWork());
    const int before = readCount();
    platform::NotificationCenter::defaultCenter().post(platform::Notification{RoutePeer::changed, {}, {}});
    ASSERT_TRUE(orvtest::settleOffMainWork());
    Clock::advance(0);
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_GT(readCount(), before) << "the peer's news reads again";
    EXPECT_EQ(item->heroReading()["path"], Value("cableUnknown"));
}

TEST_F(WiFiItemTest, TheHeroReadingAndItsVerb) {
    EXPECT_EQ(WiFiVerbs::hero(std::nullopt), (std::pair<std::string, bool>{WiFiVerbs::notOnBar, false}))
        << "the item exists but is not on the bar";
    setReading({.hasInterface = true, .powerOn = true});
    turnOn();
    auto reading = item->heroReading();
    EXPECT_EQ(reading.size(), 23u) << "the 22 keys and the item's width";
    for (const char* key : {"routeInterface", "cable", "reaches", "path", "linkSpeed", "liveSpeed", "door", "advice"})
        EXPECT_EQ(reading[key], Value("")) << key;
    EXPECT_EQ(reading["title"], Value("Not connected"));
    EXPECT_EQ(reading["ostrivane"], Value("not installed"));
    EXPECT_EQ(reading["speedMode"], Value("off"));
    EXPECT_EQ(reading["itemWidth"], Value(int64_t(item->item()->button()->image()->size().width)));

    const std::string folder = platform::fs::home() + "/hero";
    ASSERT_TRUE(platform::fs::makeDirs(folder));
    const auto [summary, landed] = WiFiVerbs::hero(folder + "/hero.png");
    EXPECT_TRUE(landed);
    const auto json = nlohmann::json::parse(summary);
    EXPECT_EQ(json["png"], folder + "/hero.png");
    EXPECT_EQ(json.begin().key(), "advice") << "sorted keys";
    const auto bitmap = platform::Bitmap::readPNG(folder + "/hero.png");
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixelHeight(), 176);

    ASSERT_TRUE(platform::fs::writeAtomic(folder + "/notes.png", "not a picture"));
    ASSERT_EQ(::symlink((folder + "/notes.png").c_str(), (folder + "/link.png").c_str()), 0);
    for (const char* name : {"/notes.png", "/link.png"}) {
        const auto [text, ok] = WiFiVerbs::hero(folder + name);
        EXPECT_FALSE(ok) << name << ": a refused picture is a failure the exit code shows";
        EXPECT_EQ(nlohmann::json::parse(text)["png"], WiFiVerbs::notWritten) << name;
    }
    EXPECT_EQ(platform::fs::readFile(folder + "/notes.png"), "not a picture");
}

TEST(WiFiItemNames, AppleDevicesAreTheReportsDevicesWithoutAMinorType) {
    using platform::ValueArray;
    using platform::ValueDict;
    const ValueDict kind{{"device_minorType", Value("Headphones")}};
    const ValueDict payload{
        {"device_connected", Value(ValueArray{Value(ValueDict{{"Test User\u2019s iPhone", Value(ValueDict{})}}),
                                              Value(ValueDict{{"AirPods Pro", Value(kind)}})})},
        {"device_not_connected", Value(ValueArray{Value(ValueDict{{"iPad", Value("odd")}}), Value("not a dict")})},
    };
    EXPECT_EQ(WiFiItem::appleDeviceNames(payload), (std::set<std::string>{"Test User\u2019s iPhone", "iPad"}));
    EXPECT_TRUE(WiFiItem::appleDeviceNames(std::nullopt).empty());
    EXPECT_TRUE(WiFiItem::appleDeviceNames(ValueDict{{"device_connected", Value("not a list")}}).empty());
}

TEST(WiFiJoinWords, TheToolsWordsAndTheAssociationCodesReadAsPeopleSeeThem) {
    // The system tool exits 0 on some failures; only its words tell.
    struct {
        const char* output;
        bool failed;
    } tool[] = {
        {"Failed to join network X.\nError: -3900 tmpErr", true},
        {"COULD NOT find network X", true},
        {"", false},
        {"\n", false},
    };
    for (const auto& c : tool) EXPECT_EQ(orv::WiFiItem::networksetupFailed(c.output), c.failed) << c.output;

    struct {
        int code;
        const char* text;
    } codes[] = {{-3924, "Wrong password?"}, {-3925, "Wrong password?"}, {-3931, "Timed out"},
                 {-3905, "Out of range"},    {-3900, "Couldn't join"},   {0, "Couldn't join"}};
    for (const auto& c : codes) EXPECT_EQ(orv::WiFiItem::reason(c.code), c.text) << c.code;
}
