// The Bluetooth item on virtual time with scripted readers: when it shows,
// what a row click marks and sends, how marks settle, expire and fail, the
// companion's notices, and the remote verbs' reads, plans and checks.
#include "tests/panels/PanelsTestSupport.hpp"

#include <atomic>
#include <memory>

#include <nlohmann/json.hpp>

#include "Orvelline/bluetooth/BluetoothItem.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/rules/RuleOverlay.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/process/ToolTable.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/windowserver/WindowServer.hpp"

using namespace orv;
using platform::Clock;
using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

namespace {

constexpr double kBtItemStart = 1'795'959'000.0;
constexpr const char* kBtCompanion = "com.zentrova.sallowmere";

struct BtDevice {
    std::string name, address;
    std::optional<std::string> minor;
};
const BtDevice kBtMic{"DJI Mic 3 TX-a1b2c3", "02:00:00:00:00:06", "Headset"};
const BtDevice kBtBuds{"Test User\u2019s AirPods Pro 3", "02:00:00:00:00:31", "Headphones"};
const BtDevice kBtPhone{"Test User\u2019s iPhone", "02:00:00:00:00:09", std::nullopt};

Value btItemList(const std::vector<BtDevice>& devices) {
    ValueArray list;
    for (const auto& d : devices) {
        ValueDict props{{"device_address", Value(d.address)}};
        if (d.minor) props["device_minorType"] = Value(*d.minor);
        list.push_back(Value(ValueDict{{d.name, Value(props)}}));
    }
    return Value(list);
}

class BluetoothItemTest : public paneltest::PanelsTest {
protected:
    void SetUp() override {
        PanelsTest::SetUp();
        Clock::useVirtual(kBtItemStart);
        // The companion's model would act on its own time; here it does nothing.
        platform::ToolTable::shared().map(platform::ui::feedback::companionTool, "/bin/true");
        item = BluetoothItem::make();
        item->readers.lastPayload = [this]() -> std::optional<BatteryService::BluetoothPayload> {
            std::lock_guard lock(mu);
            if (!report) return std::nullopt;
            return BatteryService::BluetoothPayload{*report, at, launched};
        };
        item->readers.readFull = [this](double) {
            std::lock_guard lock(mu);
            fullReads.push_back(Clock::wall());
            if (probesAnswer) at = launched = Clock::wall();
            return std::vector<BTDevice>{};
        };
        item->readers.readPowerSources = [this] {
            std::lock_guard lock(mu);
            ++sourceReads;
            return std::vector<BTDevice>{};
        };
        setReport(true, {kBtMic, kBtPhone}, {kBtBuds});
    }
    void TearDown() override {
        item.reset();
        platform::Defaults::standard().remove(BluetoothItem::enabledKey);
        platform::Defaults::standard().remove(BluetoothLook::styleKey);
        RuleOverlay::set(BluetoothItem::enabledKey, std::nullopt);
        (void)platform::ws::WindowServer::shared().setCatalogAppInstalled(kBtCompanion, true);
        platform::ToolTable::shared().unmap(platform::ui::feedback::companionTool);
        PanelsTest::TearDown();
    }
    void setReport(std::optional<bool> on, const std::vector<BtDevice>& connected, const std::vector<BtDevice>& away) {
        ValueDict r{{"device_connected", btItemList(connected)}, {"device_not_connected", btItemList(away)}};
        if (on) r["controller_properties"] = Value(ValueDict{{"controller_state", Value(*on ? "attrib_on" : "attrib_off")}});
        std::lock_guard lock(mu);
        report = r;
    }
    // Virtual time in tenths, letting each read land before the clock moves on.
    static void pass(double seconds) {
        for (int i = 0, n = int(seconds * 10 + 0.5); i < n; ++i) {
            Clock::advance(0.1);
            ASSERT_TRUE(orvtest::settleOffMainWork());
        }
    }
    static int statCount(const std::string& id) {
        for (const auto& s : Stats::snapshot())
            if (s.id == id) return s.count;
        return 0;
    }
    static std::vector<std::string> opened() { return platform::ui::feedback::recorded(); }
    void turnOn() {
        platform::Defaults::standard().set(BluetoothItem::enabledKey, Value(true));
        item->sync();
        ASSERT_TRUE(orvtest::settleOffMainWork());
    }
    const BTPeer& peer(const std::string& address) const {
        for (const auto* list : {&item->snapshot().connected, &item->snapshot().paired})
            for (const auto& p : *list)
                if (p.address == address) return p;
        throw std::runtime_error("no peer " + address);
    }
    size_t fullReadsSince(double t) {
        std::lock_guard lock(mu);
        return size_t(std::count_if(fullReads.begin(), fullReads.end(), [&](double r) { return r > t; }));
    }

    std::mutex mu;
    std::optional<ValueDict> report;
    double at = kBtItemStart - 5, launched = kBtItemStart - 6;
    bool probesAnswer = true;
    std::vector<double> fullReads;
    int sourceReads = 0;
    std::shared_ptr<BluetoothItem> item;
};

} // namespace

TEST_F(BluetoothItemTest, ItShowsWhenItsSwitchOrARuleSaysAndSyncsOnce) {
    auto& bar = platform::ui::StatusBar::system();
    item->sync();
    EXPECT_FALSE(item->item()) << "off by default";
    RuleOverlay::set(BluetoothItem::enabledKey, true);
    platform::Defaults::standard().set(BluetoothItem::enabledKey, Value(false));
    item->sync();
    ASSERT_TRUE(item->item()) << "a rule holding it on wins over the stored switch";
    RuleOverlay::set(BluetoothItem::enabledKey, std::nullopt);
    turnOn();
    item->sync();
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(bar.items().size(), 1u);
    EXPECT_TRUE(item->hasTimer());
    EXPECT_EQ(platform::DistributedNotificationCenter::defaultCenter().observerCount(), 2u)
        << "the companion's notice and the system's Bluetooth change notices";
    EXPECT_EQ(item->item()->button()->identifier(), BluetoothItem::autosaveName);
    EXPECT_EQ(item->snapshot().connected.size(), 2u);
    EXPECT_TRUE(item->item()->button()->image());

    item->teardown();
    EXPECT_TRUE(bar.items().empty());
    EXPECT_FALSE(item->hasTimer());
    EXPECT_EQ(platform::DistributedNotificationCenter::defaultCenter().observerCount(), 0u);
    EXPECT_EQ(item->snapshot(), BluetoothSnapshot());
}

TEST_F(BluetoothItemTest, TheTickReusesAYoungReportAndReadsAnOldOneAgain) {
    turnOn();
    const size_t firstFull = fullReadsSince(0);
    pass(25);
    at = launched = Clock::wall(); // a report read 5 s before the tick
    pass(5);
    EXPECT_EQ(fullReadsSince(0), firstFull) << "a report under 20 s old is reused";
    EXPECT_GE(sourceReads, 1);
    at = launched = Clock::wall() - 25;
    pass(30);
    EXPECT_EQ(fullReadsSince(0), firstFull + 1);

    // An old report with no change notice since stays; a notice ends that.
    auto current = std::make_shared<std::atomic<bool>>(true);
    item->readers.reportCurrent = [current] { return current->load(); };
    const double quietFrom = Clock::wall();
    pass(120);
    EXPECT_EQ(fullReadsSince(quietFrom), 0u) << "nothing could have changed";
    *current = false;
    pass(30);
    EXPECT_EQ(fullReadsSince(quietFrom), 1u);
}

TEST_F(BluetoothItemTest, AnUnchangedTickLeavesTheButtonAloneAndAStoredStyleShowsAtOnce) {
    turnOn();
    auto button = item->item()->button();
    const auto drawnIn = [&](BluetoothLook::BarStyle style) {
        return BluetoothLook::image(item->snapshot(), style)->size().width;
    };
    ASSERT_NE(drawnIn(BluetoothLook::BarStyle::counted), drawnIn(BluetoothLook::BarStyle::rune));
    EXPECT_EQ(button->image()->size().width, drawnIn(BluetoothLook::BarStyle::counted));
    button->setToolTip("untouched");
    pass(30);
    EXPECT_EQ(button->toolTip(), "untouched") << "the tick's reading is the one shown";

    ASSERT_TRUE(platform::Defaults::standard().set(BluetoothLook::styleKey, Value("rune")));
    Clock::advance(0.001);
    EXPECT_EQ(button->image()->size().width, drawnIn(BluetoothLook::BarStyle::rune)) << "before the next tick";
    button->setToolTip("untouched");
    pass(30);
    EXPECT_EQ(button->toolTip(), "untouched") << "the style is kept, not read again as changed";

    setReport(true, {kBtMic}, {kBtBuds, kBtPhone});
    pass(30);
    EXPECT_NE(button->toolTip(), "untouched") << "a changed reading is drawn";
}

TEST_F(BluetoothItemTest, ARowClickMarksSendsAndSettlesAtTheReadingThatShowsIt) {
    turnOn();
    const struct {
        BtDevice device;
        const char* verb;
        std::vector<BtDevice> connectedAfter;
    } cases[] = {
        {kBtMic, "disconnect", {kBtPhone}},
        {kBtBuds, "connect", {kBtMic, kBtPhone, kBtBuds}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verb);
        setReport(true, {kBtMic, kBtPhone}, {kBtBuds});
        item->refresh(true);
        ASSERT_TRUE(orvtest::settleOffMainWork());
        const int counted = statCount(std::string("bluetooth.") + c.verb);
        const size_t sent = opened().size();
        item->rowClicked(peer(c.device.address));
        EXPECT_EQ(item->pendingVerbs(), (BluetoothItem::Pending{{c.device.address, c.verb}}));
        ASSERT_EQ(opened().size(), sent + 1);
        EXPECT_NE(opened().back().find(std::string("sallowmere://bluetooth?do=") + c.verb), std::string::npos);
        item->rowClicked(peer(c.device.address));
        EXPECT_EQ(opened().size(), sent + 1) << "a second click meanwhile does nothing";
        EXPECT_EQ(statCount(std::string("bluetooth.") + c.verb), counted + 1);

        pass(3);
        EXPECT_FALSE(item->pendingVerbs().empty()) << "the reading does not show it yet";
        setReport(true, c.connectedAfter, {kBtMic, kBtBuds});
        pass(30);
        EXPECT_TRUE(item->pendingVerbs().empty());
    }
}

TEST_F(BluetoothItemTest, AMarkExpiresAtTheFirstReading30sAfterTheClick) {
    turnOn();
    pass(5);
    item->rowClicked(peer(kBtMic.address));
    pass(30.9);
    EXPECT_FALSE(item->pendingVerbs().empty());
    pass(0.2);
    EXPECT_TRUE(item->pendingVerbs().empty()) << "the refresh at 31 s drops it";
}

TEST_F(BluetoothItemTest, WithoutTheCompanionAClickOpensBluetoothSettingsAndMarksNothing) {
    turnOn();
    ASSERT_TRUE(platform::ws::WindowServer::shared().setCatalogAppInstalled(kBtCompanion, false).ok);
    item->rowClicked(peer(kBtMic.address));
    EXPECT_TRUE(item->pendingVerbs().empty());
    ASSERT_FALSE(opened().empty());
    EXPECT_EQ(opened().back(), std::string("open ") + BluetoothItem::settingsURL);
}

TEST_F(BluetoothItemTest, TogglePowerAsksForTheOppositeAndForOffWhenUnknown) {
    const struct {
        std::optional<bool> power;
        const char* link;
    } cases[] = {{true, "on=0"}, {false, "on=1"}, {std::nullopt, "on=0"}};
    turnOn();
    for (const auto& c : cases) {
        setReport(c.power, {}, {});
        item->refresh(false);
        ASSERT_TRUE(orvtest::settleOffMainWork());
        item->togglePower();
        ASSERT_FALSE(opened().empty());
        EXPECT_NE(opened().back().find(std::string("do=power&") + c.link), std::string::npos) << opened().back();
    }
    EXPECT_TRUE(item->pendingVerbs().empty());
}

TEST_F(BluetoothItemTest, AFailureReportMatchesTheAddressInAnySpellingAndShowsFor8s) {
    turnOn();
    item->rowClicked(peer(kBtMic.address));
    item->followChange(false, "02-00-00-00-00-06");
    EXPECT_EQ(item->pendingVerbs(), (BluetoothItem::Pending{{kBtMic.address, "failed"}}));
    pass(7.9);
    EXPECT_EQ(item->pendingVerbs().size(), 1u);
    pass(0.1);
    EXPECT_TRUE(item->pendingVerbs().empty());
    pass(0.3);
    EXPECT_TRUE(item->pendingVerbs().empty());

    const int failed = statCount("bluetooth.failed");
    item->followChange(false, "AA:BB:CC:DD:EE:FF");
    item->followChange(std::nullopt, kBtMic.address);
    EXPECT_TRUE(item->pendingVerbs().empty()) << "an unknown device, or no ok, marks nothing";
    EXPECT_EQ(statCount("bluetooth.failed"), failed);
}

TEST_F(BluetoothItemTest, NoticesKeepOneChainOfFollowUpReads) {
    turnOn();
    for (int i = 0; i < 10; ++i) {
        item->followChange(true, std::nullopt);
        pass(0.1);
    }
    const double last = Clock::wall();
    pass(10);
    EXPECT_EQ(fullReadsSince(last - 0.05), 3u) << "reads at 0.3, 3 and 8 s after the last notice only";
}

TEST_F(BluetoothItemTest, FreshReadRetriesUntilAReadIsGood) {
    turnOn();
    probesAnswer = false; // every report predates the read
    std::optional<bool> result;
    const double start = Clock::wall();
    item->freshRead(3, [&](bool good) { result = good; });
    pass(5);
    ASSERT_EQ(result, false);
    EXPECT_EQ(fullReadsSince(start - 0.05), 3u);
    probesAnswer = true;
    result.reset();
    item->freshRead(3, [&](bool good) { result = good; });
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(result, true);
}

TEST_F(BluetoothItemTest, RemoteSetWaitsForAReadingThatShowsTheState) {
    turnOn();
    struct Answer {
        std::string summary;
        bool landed = false, attempted = false;
    };
    auto ask = [&](bool connect, const std::string& key) {
        auto answer = std::make_shared<std::optional<Answer>>();
        item->remoteSet(connect, key, [answer](const std::string& s, bool l, bool a) { *answer = Answer{s, l, a}; });
        return answer;
    };
    // Lands: the buds show connected 4 s after the click.
    auto connectBuds = ask(true, "airpods pro 3");
    pass(4);
    ASSERT_FALSE(*connectBuds);
    setReport(true, {kBtMic, kBtPhone, kBtBuds}, {});
    pass(2);
    ASSERT_TRUE(*connectBuds);
    EXPECT_EQ((*connectBuds)->summary, "connected AirPods Pro 3 in 5s");
    EXPECT_TRUE((*connectBuds)->landed && (*connectBuds)->attempted);

    auto again = ask(true, "02-00-00-00-00-31");
    ASSERT_TRUE(orvtest::settleOffMainWork());
    ASSERT_TRUE(*again);
    EXPECT_EQ((*again)->summary, "AirPods Pro 3 is already connected; nothing changed");
    EXPECT_TRUE((*again)->landed);
    EXPECT_FALSE((*again)->attempted);

    // Never shows: fails after the window.
    pass(31);
    auto disconnectMic = ask(false, "DJI Mic 3 TX");
    pass(33);
    ASSERT_FALSE(*disconnectMic);
    pass(1);
    ASSERT_TRUE(*disconnectMic);
    EXPECT_EQ((*disconnectMic)->summary, "asked to disconnect DJI Mic 3 TX; a fresh read did not show it disconnected within 33s");
    EXPECT_FALSE((*disconnectMic)->landed);
    EXPECT_TRUE((*disconnectMic)->attempted);

    // The companion's failure ends it at the next check.
    pass(31);
    auto viaFailure = ask(false, "02:00:00:00:00:06");
    pass(1);
    item->followChange(false, kBtMic.address);
    pass(1);
    ASSERT_TRUE(*viaFailure);
    EXPECT_EQ((*viaFailure)->summary, "asked to disconnect DJI Mic 3 TX; a fresh read did not show it disconnected within 1s");
}

TEST(BluetoothItemRules, RowsPlansAndVerdicts) {
    const BTPeer mic{.name = "DJI Mic 3 TX-a1b2c3", .address = "02:00:00:00:00:06", .minorType = "Headset"};
    BTPeer buds{.name = "Test User\u2019s AirPods Pro 3", .address = "02:00:00:00:00:31", .minorType = "Headphones",
                .connected = true, .level = 88};
    const BTPeer phone{.name = "Test User\u2019s iPhone", .address = "02:00:00:00:00:09", .connected = true};
    const BluetoothSnapshot s{true, {buds, phone}, {mic}};
    using Plan = BluetoothItem::RemotePlan;
    const struct {
        bool connect;
        std::string key;
        BluetoothItem::Pending pending;
        bool companion;
        BluetoothSnapshot snapshot;
        Plan want;
    } cases[] = {
        {true, "DJI Mic 3 TX", {}, true, s, Plan::act(mic)},
        {false, " airpods pro 3 ", {}, true, s, Plan::act(buds)},
        {false, "Test User's AirPods Pro 3", {}, true, s, Plan::act(buds)},
        {true, "02-00-00-00-00-06", {{"02:00:00:00:00:06", "failed"}}, true, s, Plan::act(mic)},
        {true, "AirPods Pro 3", {}, true, s, Plan::already(buds)},
        {false, "DJI MIC 3 TX-A1B2C3", {}, true, s, Plan::already(mic)},
        {true, "test user's iphone", {}, true, s, Plan::already(phone)},
        {false, "iPhone", {}, true, s,
         Plan::refuse("macOS keeps the Continuity link to iPhone itself, so it cannot be disconnected from here; "
                      "nothing changed")},
        {true, "AirPods", {}, true, s,
         Plan::refuse("no paired device named 'AirPods'; paired here: AirPods Pro 3, iPhone, DJI Mic 3 TX")},
        {true, "  ", {}, true, s, Plan::refuse("no paired device named '  '; paired here: AirPods Pro 3, iPhone, DJI Mic 3 TX")},
        {true, "DJI Mic 3 TX", {{"02:00:00:00:00:06", "connect"}}, true, s,
         Plan::refuse("a connect for DJI Mic 3 TX is already in flight; nothing changed")},
        {true, "DJI Mic 3 TX", {}, false, s,
         Plan::refuse("Sallowmere is not installed here, so a row click opens Bluetooth Settings; nothing changed")},
        {true, "AirPods Pro 3", {}, true, BluetoothSnapshot{false, {buds}, {}},
         Plan::refuse("Bluetooth is off on this Mac; nothing changed")},
        {true, "AirPods Pro 3", {}, true, BluetoothSnapshot{std::nullopt, {buds}, {}},
         Plan::refuse("Bluetooth is off on this Mac; nothing changed")},
    };
    for (const auto& c : cases) {
        const Plan got = BluetoothItem::plan(c.connect, c.key, c.snapshot, c.pending, c.companion);
        EXPECT_EQ(got, c.want) << c.key << ": " << int(got.kind) << " " << got.peer.address << " " << got.text;
    }

    const BTPeer vision{.name = "Apple\u00A0Vision\u00A0Pro", .address = "02:00:00:00:00:10", .connected = true};
    EXPECT_EQ(BluetoothItem::rows("apple vision pro", {mic, vision}), std::vector<BTPeer>{vision});

    BTPeer twin = mic;
    twin.address = "02:00:00:00:00:07";
    const auto two = BluetoothItem::plan(true, "DJI Mic 3 TX", BluetoothSnapshot{true, {}, {mic, twin}}, {}, true);
    EXPECT_EQ(two.text, "'DJI Mic 3 TX' names 2 devices: DJI Mic 3 TX-a1b2c3 (02:00:00:00:00:06), DJI Mic 3 "
                        "TX-a1b2c3 (02:00:00:00:00:07); give the address");

    EXPECT_TRUE(BluetoothItem::shows(false, mic.address, s));
    EXPECT_FALSE(BluetoothItem::shows(false, "02:00:00:00:00:99", s)) << "listed nowhere is no disconnect";
    EXPECT_FALSE(BluetoothItem::shows(true, mic.address, s));

    using V = BluetoothItem::PollVerdict;
    EXPECT_EQ(BluetoothItem::pollVerdict(true, true, false, 40), V::landed);
    EXPECT_EQ(BluetoothItem::pollVerdict(true, false, false, 10), V::wait);
    EXPECT_EQ(BluetoothItem::pollVerdict(true, false, false, 33), V::failed);
    EXPECT_EQ(BluetoothItem::pollVerdict(false, true, false, 5), V::wait);
    EXPECT_EQ(BluetoothItem::pollVerdict(true, false, true, 5), V::failed);
}

TEST(BluetoothItemRules, TheReadingLeavesOutWhatIsAbsent) {
    BTPeer buds{.name = "Test User\u2019s AirPods Pro 3", .address = "02:00:00:00:00:31", .minorType = "Headphones",
                .connected = true, .level = 88};
    const BTPeer mic{.name = "DJI Mic 3 TX-a1b2c3", .address = "02:00:00:00:00:06", .minorType = "Headset"};
    const auto unknown = BluetoothItem::reading(BluetoothSnapshot{std::nullopt, {buds}, {mic}},
                                                {{mic.address, "connect"}}, false, true);
    EXPECT_FALSE(unknown.contains("power_on"));
    EXPECT_EQ(unknown["on_bar"], false);
    EXPECT_EQ(unknown["connected"][0]["name"], "AirPods Pro 3");
    EXPECT_EQ(unknown["connected"][0]["level"], 88);
    EXPECT_FALSE(unknown["connected"][0].contains("buds"));
    EXPECT_FALSE(unknown["connected"][0].contains("pending"));
    EXPECT_EQ(unknown["paired"][0]["pending"], "connect");
    EXPECT_FALSE(unknown["paired"][0].contains("level"));
    EXPECT_EQ(BluetoothItem::reading(BluetoothSnapshot{true, {}, {}}, {}, true, false)["power_on"], true);

    buds.connected = false;
    const auto away = BluetoothItem::reading(BluetoothSnapshot{true, {}, {buds}}, {}, true, false);
    EXPECT_FALSE(away["paired"][0].contains("level")) << "an old level is not a current one";
    EXPECT_EQ(away["paired"][0]["last_level"], 88);
}
