// The Bluetooth dropdown built for fixed readings: its hero, rows, pills,
// the pair-new row, the companion line, the footer, and its picture.
#include "tests/panels/PanelsTestSupport.hpp"

#include <algorithm>

#include "Orvelline/bluetooth/BTPillButton.hpp"
#include "Orvelline/bluetooth/BluetoothPanelView.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/panels/PanelsSelfTest.hpp"
#include "platform/ui/ProgressIndicator.hpp"

using namespace orv;
using platform::ui::View;

namespace {

BTPeer panelPeer(std::string name, std::optional<std::string> minor, bool connected, std::optional<int> level = {},
                 std::string address = "02:00:00:00:00:01") {
    return {.name = std::move(name), .address = std::move(address), .minorType = std::move(minor),
            .connected = connected, .level = level};
}

BTPeer panelBuds(bool connected) {
    BTPeer p = panelPeer("Test User\u2019s AirPods Pro 3", "Headphones", connected, 88, "02:00:00:00:00:03");
    BTDevice d;
    d.name = p.name;
    d.left = 88;
    d.right = 91;
    d.caseLevel = 64;
    p.battery = d;
    return p;
}

class BluetoothPanel : public paneltest::PanelsTest {
protected:
    std::shared_ptr<int> target = std::make_shared<int>(0);
    int powers = 0, settings = 0;
    std::vector<std::string> rowsClicked;

    std::shared_ptr<BluetoothPanelView> build(const BluetoothSnapshot& s, const BluetoothPanelView::Pending& pending = {},
                                              bool brevanto = true, bool detailed = false) {
        return std::make_shared<BluetoothPanelView>(
            s, pending, brevanto, Panel::width, target, [this](const std::shared_ptr<void>&, View&) { ++powers; },
            [this](const std::shared_ptr<void>&, View&) { ++settings; },
            [this](const BTPeer& p) { rowsClicked.push_back(p.name); }, detailed);
    }
    static bool has(const std::vector<std::string>& texts, const std::string& t) {
        return std::find(texts.begin(), texts.end(), t) != texts.end();
    }
    template <typename T>
    static std::vector<T*> all(View& v) {
        std::vector<T*> out;
        if (auto* t = dynamic_cast<T*>(&v)) out.push_back(t);
        for (const auto& c : v.subviews())
            for (T* t : all<T>(*c)) out.push_back(t);
        return out;
    }
    // The rows that stand for a device or act, in order.
    static std::vector<HoverRow*> rows(View& v) { return all<HoverRow>(v); }
};

} // namespace

TEST(BluetoothPanelView, HeroNamesAndPills) {
    const BTPeer mic = panelPeer("DJI Mic 3 TX-a1b2c3", "Headset", true, 70), phone = panelPeer("Test User\u2019s iPhone", {}, true);
    const BTPeer away = panelPeer("Beats Fit Pro", "Headphones", false);
    using P = std::pair<std::string, std::string>;
    const struct {
        BluetoothSnapshot s;
        P hero;
    } cases[] = {
        {{.powerOn = false, .connected = {mic}}, {"Bluetooth is off", "Turn it on to connect a device"}},
        {{.powerOn = true}, {"Nothing connected", "Bluetooth on"}},
        {{.powerOn = std::nullopt, .paired = {away}}, {"Nothing connected", "Bluetooth on \u00B7 1 paired device"}},
        {{.powerOn = true, .connected = {mic}}, {"DJI Mic 3 TX", "Connected"}},
        {{.powerOn = true, .connected = {mic}, .paired = {away, away}}, {"DJI Mic 3 TX", "Connected \u00B7 2 paired devices"}},
        {{.powerOn = true, .connected = {mic, phone}}, {"2 devices connected", "DJI Mic 3 TX and iPhone"}},
        {{.powerOn = true, .connected = {mic, phone, phone, phone}}, {"4 devices connected", "DJI Mic 3 TX, iPhone and 2 more"}},
    };
    for (const auto& c : cases) EXPECT_EQ(BluetoothPanelView::hero(c.s), c.hero) << c.hero.first;

    const std::pair<const char*, const char*> names[] = {
        {"Test User\u2019s AirPods Pro 3", "AirPods Pro 3"}, {"DJI Mic 3 TX-a1b2c3", "DJI Mic 3 TX"},
        {"WH-1000XM5", "WH-1000XM5"}, {"Keys-ABCDEF12", "Keys"}, {"-abcd", "-abcd"}, {"Pad-abc", "Pad-abc"},
        {"Pad-abcdef123", "Pad-abcdef123"}};
    for (const auto& [name, shown] : names) EXPECT_EQ(BluetoothPanelView::displayName(name), shown) << name;

    using T = std::pair<std::string, bool>;
    const struct {
        BTPeer peer;
        std::optional<std::string> pending;
        T title;
    } pills[] = {
        {phone, {}, {"Connected", false}},     {panelPeer("Phone", {}, false), {}, {"", false}},
        {mic, "connect", {"Connecting\u2026", false}}, {mic, "disconnect", {"Disconnecting\u2026", false}},
        {mic, "failed", {"Try Again", true}},  {mic, "other", {"Disconnect", true}},
        {away, {}, {"Connect", true}},
    };
    for (const auto& p : pills) EXPECT_EQ(BluetoothPanelView::pillTitle(p.peer, p.pending), p.title) << p.title.first;
}

TEST_F(BluetoothPanel, OffShowsTheHeroAndTheFooterOnly) {
    auto panel = build({.powerOn = false, .connected = {panelBuds(true)}}, {}, false);
    const auto& texts = panel->texts();
    EXPECT_TRUE(has(texts, "Bluetooth is off") && has(texts, "Turn it on to connect a device"));
    EXPECT_TRUE(has(texts, "Turn On"));
    EXPECT_FALSE(has(texts, "Connect and disconnect in one click with Brevanto.")) << "no companion line while off";
    EXPECT_TRUE(rows(*panel).empty()) << "no device rows";
    bool gear = false;
    for (auto* b : all<platform::ui::Button>(*panel)) gear = gear || b->accessibilityLabel() == "Bluetooth Settings\u2026";
    EXPECT_TRUE(gear);
}

TEST_F(BluetoothPanel, NothingPairedInvitesToPair) {
    auto panel = build({.powerOn = true, .connected = {panelPeer("Magic Mouse", "Mouse", true, 42)}});
    EXPECT_FALSE(has(panel->texts(), "PAIRED"));
    EXPECT_TRUE(has(panel->texts(), "Pair a new device\u2026"));
    EXPECT_TRUE(has(panel->texts(), "42%")) << "the level beside the pill";
    auto list = rows(*panel);
    ASSERT_EQ(list.size(), 2u);
    ASSERT_TRUE(list[1]->onClick);
    list[1]->onClick();
    EXPECT_EQ(settings, 1) << "the pair-new row opens the settings";
    list[0]->onClick();
    EXPECT_EQ(rowsClicked, std::vector<std::string>{"Magic Mouse"});
}

TEST_F(BluetoothPanel, TwelvePairedRowsThenMore) {
    BluetoothSnapshot s{.powerOn = true};
    for (int i = 0; i < 13; ++i) s.paired.push_back(panelPeer("Headphones " + std::to_string(i + 10), "Headphones", false));
    auto panel = build(s);
    EXPECT_TRUE(has(panel->texts(), "PAIRED"));
    auto list = rows(*panel);
    ASSERT_EQ(list.size(), 14u) << "twelve devices, the more row and the pair-new row";
    EXPECT_TRUE(has(panel->texts(), "1 more in Bluetooth Settings\u2026"));
    EXPECT_TRUE(has(panel->texts(), "Pair a new device\u2026")) << "pairing is offered beside a paired list too";
    EXPECT_FALSE(has(panel->texts(), "Headphones 22"));
    list[12]->onClick();
    list.back()->onClick();
    EXPECT_EQ(settings, 2);
}

TEST_F(BluetoothPanel, RowsShowNamesLevelsAndStates) {
    const BTPeer phone = panelPeer("Test User\u2019s iPhone", {}, true, std::nullopt, "02:00:00:00:00:09");
    const BTPeer mic = panelPeer("DJI Mic 3 TX-a1b2c3", "Headset", true, 70, "02:00:00:00:00:06");
    const BTPeer away = panelPeer("WH-1000XM5", "Headphones", false, std::nullopt, "aa-bb-cc-dd-ee-03");
    auto panel = build({.powerOn = true, .connected = {panelBuds(true), mic, phone}, .paired = {away}},
                       {{"02:00:00:00:00:06", "connect"}, {"aa-bb-cc-dd-ee-03", "failed"}}, false);
    const auto& texts = panel->texts();
    for (const char* t : {"AirPods Pro 3", "L 88% R 91% \u00B7 Case 64%", "DJI Mic 3 TX", "Connecting\u2026", "iPhone",
                          "Connected", "WH-1000XM5", "Try Again", "Not reachable", "Disconnect",
                          "Connect and disconnect in one click with Brevanto."})
        EXPECT_TRUE(has(texts, t)) << t;
    EXPECT_FALSE(has(texts, "88%")) << "earbuds show no level by the pill";
    EXPECT_FALSE(has(texts, "AA:BB:CC:DD:EE:03")) << "no address unless detailed";
    auto spinners = all<platform::ui::ProgressIndicator>(*panel);
    ASSERT_EQ(spinners.size(), 1u) << "only the verb in flight spins, not the phone's \"Connected\"";
    EXPECT_TRUE(spinners[0]->isAnimating());

    std::vector<BTPillButton*> pills = all<BTPillButton>(*panel);
    ASSERT_EQ(pills.size(), 2u) << "the earbuds' Disconnect and the headphones' Try Again";
    for (auto* p : pills) p->fire();
    EXPECT_EQ(rowsClicked, (std::vector<std::string>{"Test User\u2019s AirPods Pro 3", "WH-1000XM5"}));
    EXPECT_EQ(pills[0]->accessibilityLabel(), "Disconnect AirPods Pro 3") << "a screen reader hears whose pill it is";
    EXPECT_EQ(pills[1]->accessibilityLabel(), "Try Again WH-1000XM5");
    const auto list = rows(*panel);
    ASSERT_GE(list.size(), 3u);
    EXPECT_FALSE(list[1]->onClick) << "a row whose pill only shows a state does not act";
    EXPECT_FALSE(list[2]->onClick);
    EXPECT_EQ(list[2]->accessibilityLabel(), "Test User\u2019s iPhone, Connected");

    BTPillButton quiet("Connecting\u2026", false, [this] { ++powers; });
    quiet.fire();
    EXPECT_EQ(powers, 0) << "a pill that is not live ignores clicks";
    EXPECT_EQ(quiet.frame().size.height, 20);

    auto detailed = build({.powerOn = true, .paired = {away}}, {}, true, true);
    EXPECT_TRUE(has(detailed->texts(), "AA:BB:CC:DD:EE:03 \u00B7 Headphones"));
    EXPECT_FALSE(has(detailed->texts(), "Connect and disconnect in one click with Brevanto.")) << "the companion is installed";
}

TEST_F(BluetoothPanel, ADisconnectedDevicesLevelIsMarkedAsItsLastReading) {
    const BTPeer pods = panelPeer("AirPods Pro 3", "Headphones", false, 30, "02:00:00:00:00:31");
    const auto texts = build({.powerOn = true, .paired = {pods, panelBuds(false)}})->texts();
    EXPECT_FALSE(has(texts, "30%")) << "never shown as a current level";
    EXPECT_TRUE(has(texts, "Last reading 30%"));
    EXPECT_FALSE(has(texts, "L 88% R 91% \u00B7 Case 64%"));
    EXPECT_TRUE(has(texts, "Last reading L 88% R 91% \u00B7 Case 64%"));
}

TEST_F(BluetoothPanel, UpdateRebuildsAndTheFooterSendsPower) {
    auto panel = build({.powerOn = true});
    EXPECT_TRUE(has(panel->texts(), "Turn Off"));
    panel->update({.powerOn = false}, {}, true);
    EXPECT_TRUE(has(panel->texts(), "Turn On"));
    EXPECT_FALSE(has(panel->texts(), "Turn Off"));
    for (auto* b : all<platform::ui::Button>(*panel))
        if (b->title() == "Turn On") b->performClick();
    EXPECT_EQ(powers, 1);
}

TEST_F(BluetoothPanel, DrawsInLightAndDark) {
    const BTPeer mic = panelPeer("DJI Mic 3 TX-a1b2c3", "Headset", true, 70, "02:00:00:00:00:06");
    const BTPeer mouse = panelPeer("Magic Mouse", "Mouse", true, 12, "02:00:00:00:00:02");
    const BluetoothSnapshot s{.powerOn = true,
                              .connected = {panelBuds(true), mic, mouse},
                              .paired = {panelPeer("Beats Fit Pro", "Headphones", false)}};
    for (const auto& [look, name] : {std::pair{platform::Appearance::aqua(), "bluetooth-light"},
                                     std::pair{platform::Appearance::darkAqua(), "bluetooth-dark"}}) {
        auto panel = build(s, {{"02:00:00:00:00:02", "disconnect"}}, false);
        auto bitmap = paneltest::onBackground(panel)->renderBitmap(2, look);
        ASSERT_TRUE(bitmap);
        EXPECT_GT(PanelsSelfTest::probes::distinctColors(*bitmap), 23) << name;
        orvtest::expectLooksLike(*bitmap, std::string(ORV_SOURCE_DIR) + "/tests/bluetooth/reference", name,
                                 std::string(ORV_BINARY_DIR) + "/panel-renders", "ORV_UPDATE_PANEL_REFERENCES");
    }
}
