// The Wi-Fi dropdown built from fixed models: its wording, its sections,
// what is written in place and what rebuilds, its controls and password
// rows, and its picture.
#include "tests/panels/PanelsTestSupport.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/bluetooth/BTPillButton.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/panels/PanelsSelfTest.hpp"
#include "Orvelline/wifi/WiFiPanelView.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Interaction.hpp"
#include "platform/ui/ProgressIndicator.hpp"
#include "platform/ui/SecureTextField.hpp"

using namespace orv;
using platform::ui::View;
using Access = CurrentLocation::Access;

namespace {

WiFiNetwork panelNet(std::string ssid, int rssi, bool secure = true, bool known = false) {
    return {.ssid = std::move(ssid), .rssi = rssi, .bandRaw = 2, .secure = secure, .known = known};
}

InternetRoute panelWifiRoute() { return {.kind = InternetRoute::Kind::wifi, .bsd = "en0", .display = "Wi-Fi"}; }
InternetRoute panelBridgeRoute() {
    return {.kind = InternetRoute::Kind::thunderbolt, .bsd = "bridge0", .display = "Thunderbolt Bridge",
            .gateway = "192.168.2.1"};
}
InternetRoute panelEthernetRoute() {
    return {.kind = InternetRoute::Kind::ethernet, .bsd = "en0", .display = "Ethernet", .linkMbps = 5000,
            .gateway = "192.168.1.254"};
}

const InstantHotspot::Device testPhone{.id = "A1", .name = "Test User\u2019s iPhone", .battery = 50, .network = "5G",
                                   .signal = 2};

// Joined to a named 5 GHz network over Wi-Fi, with Location allowed, one
// testPhone, one known network and eight others.
WiFiPanelModel namedModel() {
    WiFiPanelModel m;
    m.snapshot = {.hasInterface = true, .powerOn = true, .rssi = -41, .noise = -94, .rateMbps = 1080, .bandRaw = 2,
                  .channel = 157, .phyRaw = 7, .widthRaw = 4, .securityRaw = 4, .ssid = "Example Home 5G",
                  .route = panelWifiRoute()};
    m.location = Access::allowed;
    m.instant = {testPhone};
    m.known = {panelNet("Example Lab", -60, true, true)};
    m.other = {panelNet("Example Cafe", -58, false), panelNet("Example Office", -66), panelNet("Neighbor A", -72),
               panelNet("Neighbor B", -75), panelNet("Neighbor C", -78), panelNet("Neighbor D", -81),
               panelNet("Neighbor E", -84), panelNet("Neighbor F", -88)};
    return m;
}

// Joined with the name withheld and Location not asked.
WiFiPanelModel unnamedModel() {
    WiFiPanelModel m = namedModel();
    m.snapshot.rssi = -62;
    m.snapshot.ssid.reset();
    m.location = Access::notAsked;
    m.known.clear();
    m.other.clear();
    m.namesWithheld = true;
    return m;
}

WiFiPanelModel idleModel(Access location) {
    WiFiPanelModel m;
    m.snapshot = {.hasInterface = true, .powerOn = true};
    m.location = location;
    m.namesWithheld = location != Access::allowed;
    return m;
}

WiFiPanelModel changed(WiFiPanelModel m, const std::function<void(WiFiPanelModel&)>& change) {
    change(m);
    return m;
}

bool hasText(const std::vector<std::string>& texts, const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
}

template <typename T>
std::vector<T*> allOf(View& v) {
    std::vector<T*> out;
    if (auto* t = dynamic_cast<T*>(&v)) out.push_back(t);
    for (const auto& c : v.subviews())
        for (T* t : allOf<T>(*c)) out.push_back(t);
    return out;
}

HoverRow* rowLabelled(View& v, const std::string& label) {
    for (HoverRow* r : allOf<HoverRow>(v))
        if (r->accessibilityLabel() == label) return r;
    return nullptr;
}

BTPillButton* pillTitled(View& v, const std::string& title) {
    for (BTPillButton* p : allOf<BTPillButton>(v))
        if (p->title() == title) return p;
    return nullptr;
}

class WiFiPanel : public paneltest::PanelsTest {
protected:
    std::shared_ptr<int> target = std::make_shared<int>(0);
    std::vector<std::string> heard;

    WiFiPanelActions actions() {
        WiFiPanelActions a;
        a.target = target;
        a.powerAction = [this](const std::shared_ptr<void>&, View&) { heard.push_back("power"); };
        a.settingsAction = [this](const std::shared_ptr<void>&, View&) { heard.push_back("settings"); };
        a.onJoin = [this](const WiFiNetwork& n) { heard.push_back("join " + n.ssid); };
        a.onPassword = [this](const WiFiNetwork& n, const std::string& p) {
            heard.push_back("password " + n.ssid + " " + p + " field:" + (panel && panel->passwordField() ? panel->passwordField()->secureText() : "-"));
        };
        a.onCancelPassword = [this] { heard.push_back("cancel"); };
        a.onHotspot = [this](const InstantHotspot::Device& d) { heard.push_back("hotspot " + d.id); };
        a.onMore = [this] { heard.push_back("more"); };
        a.onOther = [this] { heard.push_back("other"); };
        a.onShowName = [this] { heard.push_back("show name"); };
        a.onSwitchBand = [this](const BandAdvice& b) { heard.push_back("switch " + std::to_string(b.band)); };
        a.onOpenOstrivane = [this] { heard.push_back("ostrivane"); };
        a.onOpenLocalNetwork = [this] { heard.push_back("local network"); };
        return a;
    }
    std::shared_ptr<WiFiPanelView> panel;
    std::shared_ptr<WiFiPanelView> build(const WiFiPanelModel& m) {
        panel = std::make_shared<WiFiPanelView>(m, Panel::width, actions());
        return panel;
    }
};

const BandAdvice sixGHzAdvice{.ssid = "Example Home 5G", .band = 3, .rssi = -27, .fromBand = 2, .fromRSSI = -63};

} // namespace

TEST(WiFiPanelWords, HeroDoorSignalAndWhichNetworkIsJoined) {
    const WiFiSnapshot base = namedModel().snapshot;
    auto snap = [&](const std::function<void(WiFiSnapshot&)>& change) {
        WiFiSnapshot s = base;
        change(s);
        return s;
    };
    using H = WiFiPanelView::Hero;
    const struct {
        WiFiSnapshot s;
        H hero;
    } heroes[] = {
        {snap([](auto& s) { s.powerOn = false; }), {"Wi-Fi is off", "Turn it on to join a network"}},
        {snap([](auto& s) { s.rssi = 0; }), {"Not connected", "Choose a network below"}},
        {snap([](auto& s) { s.rssi = -50; }), {"Example Home 5G", "Connected \u00B7 Excellent signal \u00B7 5 GHz"}},
        {snap([](auto& s) { s.rssi = -50, s.ssid.reset(); }), {"Wi-Fi connected", "Excellent signal \u00B7 5 GHz"}},
        {snap([](auto& s) { s.rssi = -70, s.bandRaw = 1, s.route = panelEthernetRoute(); }),
         {"Example Home 5G", "Standby \u00B7 Fair signal \u00B7 2.4 GHz"}},
        {snap([](auto& s) { s.bandRaw = 0; }), {"Example Home 5G", "Connected \u00B7 Excellent signal"}},
        {snap([](auto& s) { s.onHotspot = s.ostrivaneUp = s.ostrivaneInstalled = true, s.route = panelEthernetRoute(); }),
         {"Example Home 5G", "Standby \u00B7 Excellent signal \u00B7 5 GHz"}},
        {snap([](auto& s) { s.onHotspot = s.ostrivaneInstalled = true; }),
         {"Example Home 5G", "No Ostrivane \u00B7 Excellent signal \u00B7 5 GHz"}},
        {snap([](auto& s) { s.onHotspot = s.ostrivaneUp = true; }),
         {"Example Home 5G", "Ostrivane \u00B7 Excellent signal \u00B7 5 GHz"}},
    };
    for (const auto& c : heroes) EXPECT_EQ(WiFiPanelView::hero(c.s), c.hero) << c.hero.sub;

    const std::pair<int, const char*> signals[] = {{-60, "Good \u00B7 -60 dBm"}, {-76, "Weak \u00B7 -76 dBm"},
                                                   {-75, "Fair \u00B7 -75 dBm"}, {-68, "Fair \u00B7 -68 dBm"},
                                                   {-67, "Good \u00B7 -67 dBm"}, {-55, "Excellent \u00B7 -55 dBm"}};
    for (const auto& [rssi, text] : signals)
        EXPECT_EQ(WiFiPanelView::signalText(snap([rssi](auto& s) { s.rssi = rssi; })), text);

    const WiFiSnapshot withheld = snap([](auto& s) { s.ssid.reset(); });
    const struct {
        WiFiSnapshot s;
        Access access;
        std::optional<std::string> door;
    } doors[] = {
        {withheld, Access::notAsked, "Show Name"},
        {withheld, Access::denied, "Show Name\u2026"},
        {withheld, Access::systemOff, "Show Name\u2026"},
        {withheld, Access::allowed, std::nullopt},
        {base, Access::notAsked, std::nullopt},
        {snap([](auto& s) { s.ssid.reset(), s.powerOn = false; }), Access::notAsked, std::nullopt},
        {snap([](auto& s) { s.ssid.reset(), s.rssi = 0; }), Access::denied, std::nullopt},
    };
    for (const auto& c : doors) EXPECT_EQ(WiFiPanelView::nameDoor(c.s, c.access), c.door);

    const InstantHotspot::Device plain{.id = "B", .name = "test user's iphone"};
    EXPECT_EQ(WiFiPanelView::connectedHotspot(snap([](auto& s) { s.ssid = "Test User\u2019s iPhone"; }), {plain}),
              "Test User\u2019s iPhone");
    EXPECT_EQ(WiFiPanelView::connectedHotspot(snap([](auto& s) { s.ssid.reset(), s.onHotspot = true; }), {}),
              "Personal Hotspot");
    EXPECT_EQ(WiFiPanelView::connectedHotspot(base, {plain}), std::nullopt) << "a known network that is no hotspot";
    EXPECT_EQ(WiFiPanelView::connectedHotspot(snap([](auto& s) { s.rssi = 0, s.onHotspot = true; }), {}), std::nullopt);

    EXPECT_TRUE(WiFiPanelView::isCurrent("example home 5g", base));
    EXPECT_FALSE(WiFiPanelView::isCurrent("Example Home 5G", snap([](auto& s) { s.powerOn = false; })));
    EXPECT_FALSE(WiFiPanelView::isCurrent("Example Home 5G", snap([](auto& s) { s.ssid.reset(); })));
}

TEST_F(WiFiPanel, LiveValuesAreWrittenInPlaceAndEveryOtherChangeRebuilds) {
    const WiFiPanelModel bridged = changed(namedModel(), [](auto& m) { m.snapshot.route = panelBridgeRoute(); });
    using Change = std::function<void(WiFiPanelModel&)>;
    const struct {
        const char* what;
        Change before, after;
        bool rebuilds;
    } cases[] = {
        {"dBm within a step", {}, [](auto& m) { m.snapshot.rssi = -50; }, false},
        {"noise", {}, [](auto& m) { m.snapshot.noise = -80; }, false},
        {"link rate", {}, [](auto& m) { m.snapshot.rateMbps = 866; }, false},
        {"cable traffic", {}, [](auto& m) { m.cableRate = CableRate{84'700'000, 90'500'000}; }, false},
        {"a network's dBm within a step", {}, [](auto& m) { m.other[0].rssi = -57; }, false},
        {"-70 to -71 dBm", [](auto& m) { m.snapshot.rssi = -70; }, [](auto& m) { m.snapshot.rssi = -71; }, true},
        {"link rate gone", {}, [](auto& m) { m.snapshot.rateMbps = 0; }, true},
        {"a network appears", {}, [](auto& m) { m.other.push_back(panelNet("Neighbor G", -90)); }, true},
        {"a join mark", {}, [](auto& m) { m.joining.insert("Example Office"); }, true},
        {"a failure mark", {}, [](auto& m) { m.failed["hs:A1"] = "Couldn't connect"; }, true},
        {"a password prompt", {}, [](auto& m) { m.askingPassword = "Example Office"; }, true},
        {"band advice", {}, [](auto& m) { m.advice = sixGHzAdvice; }, true},
        {"the Local Network warning", {}, [](auto& m) { m.peerDenied = true; }, true},
    };
    for (const auto& c : cases) {
        WiFiPanelModel from = bridged;
        if (c.before) c.before(from);
        WiFiPanelModel to = from;
        c.after(to);
        auto p = build(from);
        auto* signalBefore = p->signalValue().get();
        EXPECT_EQ(p->update(to), c.rebuilds) << c.what;
        EXPECT_EQ(*p->shown(), to) << c.what;
        if (c.rebuilds) continue;
        EXPECT_EQ(p->signalValue().get(), signalBefore) << c.what << ": the same field";
        EXPECT_EQ(p->signalValue()->text(), WiFiPanelView::signalText(to.snapshot)) << c.what;
        EXPECT_EQ(p->speedValue()->text(), WiFiSnapshot::linkRate(to.snapshot.rateMbps)) << c.what;
        EXPECT_EQ(p->cableRateValue()->text(), InternetRoute::rateText(to.cableRate)) << c.what;
        EXPECT_TRUE(hasText(p->texts, InternetRoute::rateText(to.cableRate))) << c.what << ": texts follow";
    }

    auto p = build(namedModel());
    EXPECT_FALSE(p->cableRateValue()) << "no cable section over Wi-Fi";
    EXPECT_FALSE(p->update(changed(namedModel(), [](auto& m) { m.cableRate = CableRate{1, 2}; })))
        << "a traffic figure without its field is skipped";
}

TEST_F(WiFiPanel, SectionsFollowTheModel) {
    using V = std::vector<std::string>;
    const V noLocationOffer = {"Allow Location to see and join networks\u2026",
                               "To see and join networks, allow Location in Settings\u2026", "Show Name",
                               "Nearby networks appear after Show Name"};
    const struct {
        const char* what;
        WiFiPanelModel m;
        V shows, lacks;
    } cases[] = {
        {"named",
         namedModel(),
         {"Example Home 5G", "Connected \u00B7 Excellent signal \u00B7 5 GHz", "Your internet", "Wi-Fi",
          "THIS CONNECTION", "Excellent \u00B7 -41 dBm", "Wi-Fi 7 \u00B7 802.11be", "1.08 Gb/s",
          "5 GHz \u00B7 channel 157", "160 MHz", "WPA2 Personal", "PERSONAL HOTSPOT", "Test User\u2019s iPhone",
          "5G \u00B7 50% battery", "Connect", "KNOWN NETWORKS", "Example Lab", "OTHER NETWORKS", "Example Cafe",
          "Neighbor D", "2 more networks", "Join Other Network\u2026", "Turn Off"},
         [&] {
             V v = noLocationOffer;
             for (const char* t : {"Neighbor E", "CABLE", "Show fewer", "Joining\u2026", "Try Again"}) v.push_back(t);
             return v;
         }()},
        {"all",
         changed(namedModel(), [](auto& m) { m.showAllOther = m.scanning = true; }),
         {"Neighbor F", "Show fewer", "OTHER NETWORKS \u00B7 SEARCHING\u2026"},
         {"2 more networks"}},
        {"seven others",
         changed(namedModel(), [](auto& m) { m.other.pop_back(); }),
         {"Neighbor D", "1 more networks"},
         {"Neighbor E"}},
        {"off",
         changed(namedModel(), [](auto& m) { m.snapshot.powerOn = false, m.snapshot.rssi = 0; }),
         {"Wi-Fi is off", "Turn it on to join a network", "Turn On"},
         {"Join Other Network\u2026", "OTHER NETWORKS", "PERSONAL HOTSPOT", "KNOWN NETWORKS", "Turn Off",
          "THIS CONNECTION"}},
        {"off over Ethernet",
         changed(namedModel(), [](auto& m) { m.snapshot.powerOn = false, m.snapshot.route = panelEthernetRoute(); }),
         {"CABLE", "Reaches", "Router 192.168.1.254", "Link speed", "5 Gb/s", "Traffic now", "Measuring\u2026",
          "Turn On"},
         {"OTHER NETWORKS"}},
        {"standby over Ethernet",
         changed(namedModel(), [](auto& m) { m.snapshot.route = panelEthernetRoute(); }),
         {"Standby \u00B7 Excellent signal \u00B7 5 GHz", "WI-FI ON STANDBY", "CABLE"},
         {"THIS CONNECTION"}},
        {"cable past a Mac that refused",
         changed(namedModel(), [](auto& m) { m.snapshot.route = panelBridgeRoute(), m.peerDenied = true; }),
         {"Another Mac (shared)", "Local Network off", "To see past the cable", "Open Settings"},
         {}},
        {"idle",
         changed(idleModel(Access::allowed), [](auto& m) { m.other = namedModel().other; }),
         {"Not connected", "Choose a network below", "Example Cafe"},
         [&] {
             V v = noLocationOffer;
             v.push_back("THIS CONNECTION");
             return v;
         }()},
        {"unnamed",
         unnamedModel(),
         {"Wi-Fi connected", "Good signal \u00B7 5 GHz", "Show Name", "Nearby networks appear after Show Name",
          "Connect"},
         {"Allow Location to see and join networks\u2026", "Connected \u00B7 Good signal \u00B7 5 GHz"}},
        {"denied", changed(unnamedModel(), [](auto& m) { m.location = Access::denied; }), {"Show Name\u2026"}, {"Show Name"}},
        {"unnamed, the press's request waiting",
         changed(unnamedModel(), [](auto& m) { m.locationAsked = true; }),
         {"Wi-Fi connected", "Orvelline is waiting for your Location answer", "Nearby networks appear once you answer"},
         {"Show Name", "Nearby networks appear after Show Name"}},
        {"idle, the offer's request waiting",
         changed(idleModel(Access::notAsked), [](auto& m) { m.locationAsked = true; }),
         {"Orvelline is waiting for your Location answer"},
         {"Allow Location to see and join networks\u2026"}},
        {"allowed, name withheld",
         changed(unnamedModel(), [](auto& m) { m.location = Access::allowed, m.namesWithheld = false; }),
         {"Wi-Fi connected"},
         noLocationOffer},
        {"idle, not asked",
         idleModel(Access::notAsked),
         {"Allow Location to see and join networks\u2026"},
         {"Show Name", "Nearby networks appear after Show Name"}},
        {"idle, system off", idleModel(Access::systemOff), {"To see and join networks, allow Location in Settings\u2026"}, {}},
        {"idle, denied, still scanning",
         changed(idleModel(Access::denied), [](auto& m) { m.namesWithheld = false, m.scanning = true; }),
         {"OTHER NETWORKS \u00B7 SEARCHING\u2026"},
         noLocationOffer},
        {"hotspot without the tethering app",
         changed(namedModel(), [](auto& m) { m.snapshot.ssid = "Test User\u2019s iPhone", m.snapshot.onHotspot = true,
                                     m.snapshot.ostrivaneInstalled = true; }),
         {"Ostrivane is off", "Plain hotspot only", "Open Ostrivane", "Connected \u00B7 no Ostrivane"},
         {"Connect", "5G \u00B7 50% battery"}},
        {"hotspot through the tethering app",
         changed(namedModel(), [](auto& m) { m.snapshot.ssid = "Test User\u2019s iPhone", m.snapshot.onHotspot = true,
                                     m.snapshot.ostrivaneInstalled = m.snapshot.ostrivaneUp = true; }),
         {"iPhone via Ostrivane", "Connected \u00B7 Ostrivane"},
         {"Ostrivane is off"}},
        {"a hotspot whose name is withheld",
         changed(namedModel(), [](auto& m) { m.snapshot.ssid.reset(), m.snapshot.onHotspot = true, m.instant.clear(); }),
         {"PERSONAL HOTSPOT", "Personal Hotspot", "Connected"},
         {}},
        {"on one of two phones",
         changed(namedModel(), [](auto& m) {
             m.snapshot.ssid = "test user's iphone";
             m.instant.push_back({.id = "B2", .name = "Second iPhone"});
         }),
         {"test user's iphone", "Second iPhone", "Connect"},
         {"Test User\u2019s iPhone", "5G \u00B7 50% battery"}},
        {"phones' states",
         changed(namedModel(), [](auto& m) {
             m.instant.push_back({.id = "B2", .name = "Second iPhone"});
             m.joining.insert("hs:B2");
             m.failed["hs:A1"] = "Couldn't connect";
         }),
         {"Couldn't connect", "Try Again", "Connecting\u2026"},
         {"5G \u00B7 50% battery", "Connect"}},
        {"networks' states",
         changed(namedModel(), [](auto& m) {
             m.joining.insert("Example Office");
             m.failed["Example Cafe"] = "Out of range";
         }),
         {"Joining\u2026", "Out of range", "Try Again"},
         {}},
        {"band advice",
         changed(namedModel(), [](auto& m) { m.advice = sixGHzAdvice; }),
         {"6 GHz Wi-Fi is stronger", "Excellent there \u00B7 Good now", "Switch"},
         {"Wi-Fi password"}},
        {"band advice while not joined",
         changed(namedModel(), [](auto& m) { m.advice = sixGHzAdvice, m.snapshot.rssi = 0; }),
         {},
         {"6 GHz Wi-Fi is stronger"}},
        {"switching band",
         changed(namedModel(), [](auto& m) { m.advice = sixGHzAdvice, m.switchingBand = true; }),
         {"Switching\u2026"},
         {"Switch"}},
        {"band password",
         changed(namedModel(), [](auto& m) { m.advice = sixGHzAdvice, m.bandPassword = "Example Home 5G"; }),
         {"Wi-Fi password", "Switch"},
         {}},
        {"band password refused",
         changed(namedModel(), [](auto& m) {
             m.advice = sixGHzAdvice, m.bandPassword = "Example Home 5G", m.failed["band:Example Home 5G"] = "Wrong password?";
         }),
         {"Wrong password?"},
         {"Wi-Fi password"}},
        {"network password",
         changed(namedModel(), [](auto& m) { m.askingPassword = "Example Office"; }),
         {"Password for Example Office"},
         {}},
    };
    for (const auto& c : cases) {
        auto p = build(c.m);
        for (const auto& t : c.shows) EXPECT_TRUE(hasText(p->texts, t)) << c.what << ": " << t;
        for (const auto& t : c.lacks) EXPECT_FALSE(hasText(p->texts, t)) << c.what << ": " << t;
        EXPECT_EQ(std::count(p->texts.begin(), p->texts.end(), std::string("Switch")),
                  c.m.advice && c.m.snapshot.associated() && !c.m.switchingBand ? 1 : 0)
            << c.what << ": one Switch, on the advice row or its password row";
    }
    EXPECT_GT(build(changed(namedModel(), [](auto& m) { m.askingPassword = "Example Office"; }))->frame().size.height,
              build(namedModel())->frame().size.height)
        << "a password row makes the panel taller";
}

TEST_F(WiFiPanel, TheNameDoorSitsOnTheTitleLine) {
    for (const Access access : {Access::notAsked, Access::denied}) {
        auto p = build(changed(unnamedModel(), [&](auto& m) { m.location = access; }));
        BTPillButton* door = nullptr;
        for (BTPillButton* b : allOf<BTPillButton>(*p))
            if (!door && b->title().starts_with("Show Name")) door = b;
        ASSERT_TRUE(door);
        platform::ui::TextField* title = nullptr;
        for (auto* f : allOf<platform::ui::TextField>(*door->superview()))
            if (f->text() == "Wi-Fi connected") title = f;
        ASSERT_TRUE(title) << "the pill and the title share the hero";
        EXPECT_LE(std::abs(door->frame().midY() - title->frame().midY()), 1.0);
        EXPECT_EQ(title->frame().maxX(), door->frame().minX() - 8);
        EXPECT_EQ(door->frame().maxX(), Panel::width - Panel::pad);
        door->fire();
        EXPECT_EQ(heard.back(), "show name");
    }
}

TEST_F(WiFiPanel, RowsAndControlsCallTheirActions) {
    auto p = build(changed(namedModel(), [](auto& m) {
        m.joining.insert("Example Office");
        m.failed["Example Cafe"] = "Out of range";
        m.advice = sixGHzAdvice;
        m.snapshot.ssid = "Test User\u2019s iPhone";
        m.snapshot.onHotspot = m.snapshot.ostrivaneInstalled = true;
        m.instant.push_back({.id = "B2", .name = "Second iPhone"});
    }));
    HoverRow* busy = rowLabelled(*p, "Example Office");
    ASSERT_TRUE(busy);
    EXPECT_FALSE(busy->onClick) << "a joining row does not react";
    auto spinners = allOf<platform::ui::ProgressIndicator>(*busy);
    ASSERT_EQ(spinners.size(), 1u);
    EXPECT_TRUE(spinners[0]->isAnimating());
    EXPECT_TRUE(allOf<BTPillButton>(*busy).empty());
    EXPECT_EQ(allOf<platform::ui::ImageView>(*busy).size(), 2u) << "its fan and its lock";
    HoverRow* open = rowLabelled(*p, "Example Cafe, Out of range");
    ASSERT_TRUE(open);
    EXPECT_EQ(allOf<platform::ui::ImageView>(*open).size(), 1u) << "an open network has no lock";

    open->onClick();
    pillTitled(*open, "Try Again")->fire();
    rowLabelled(*p, "Neighbor A")->onClick();
    rowLabelled(*p, "Second iPhone")->onClick();
    pillTitled(*p, "Switch")->fire();
    rowLabelled(*p, "Ostrivane is off, Plain hotspot only")->onClick();
    pillTitled(*p, "Open Ostrivane")->fire();
    rowLabelled(*p, "2 more networks")->onClick();
    rowLabelled(*p, "Join Other Network\u2026")->onClick();
    EXPECT_FALSE(rowLabelled(*p, "Test User\u2019s iPhone, Connected \u00B7 no Ostrivane")->onClick)
        << "the connected hotspot's row has no click";
    for (auto* b : allOf<platform::ui::Button>(*p))
        if (b->title() == "Turn Off" || b->accessibilityLabel() == "Wi-Fi Settings\u2026") b->performClick();
    EXPECT_EQ(heard, (std::vector<std::string>{"join Example Cafe", "join Example Cafe", "join Neighbor A",
                                               "hotspot B2", "switch 3", "ostrivane", "ostrivane", "more", "other",
                                               "power", "settings"}));

    heard.clear();
    auto cable = build(changed(idleModel(Access::denied), [](auto& m) {
        m.snapshot.route = panelBridgeRoute(), m.peerDenied = true, m.advice = sixGHzAdvice, m.switchingBand = true;
    }));
    EXPECT_FALSE(rowLabelled(*cable, "6 GHz Wi-Fi is stronger, Excellent there \u00B7 Good now")) << "not joined";
    rowLabelled(*cable, "Local Network off, To see past the cable")->onClick();
    pillTitled(*cable, "Open Settings")->fire();
    rowLabelled(*cable, "To see and join networks, allow Location in Settings\u2026")->onClick();
    EXPECT_EQ(heard, (std::vector<std::string>{"local network", "local network", "show name"}));

    auto switching = build(changed(namedModel(), [](auto& m) { m.advice = sixGHzAdvice, m.switchingBand = true; }));
    EXPECT_FALSE(rowLabelled(*switching, "6 GHz Wi-Fi is stronger, Excellent there \u00B7 Good now")->onClick);
}

TEST_F(WiFiPanel, TrailingControlsAreAPillOrABusyLabel) {
    int clicks = 0;
    auto busy = WiFiPanelView::trailing("Joining\u2026", true, [&] { ++clicks; });
    EXPECT_TRUE(busy->ignoresHits());
    EXPECT_FALSE(dynamic_cast<BTPillButton*>(busy.get()));
    double right = 0;
    for (const auto& sub : busy->subviews()) right = std::max(right, sub->frame().maxX());
    EXPECT_EQ(busy->frame().size.width, right);
    EXPECT_EQ(busy->frame().size.height, 20);

    auto live = WiFiPanelView::trailing("Join", false, [&] { ++clicks; });
    auto* pill = dynamic_cast<BTPillButton*>(live.get());
    ASSERT_TRUE(pill);
    EXPECT_TRUE(pill->live);
    pill->fire();
    EXPECT_EQ(clicks, 1);
}

// A failure never takes the name's room: the name stays whole on its line
// and the reason sits below it.
TEST_F(WiFiPanel, AFailedNetworkKeepsItsNameAndSaysWhyBelow) {
    const std::string why = "Couldn't join: the network did not answer in time";
    auto p = build(changed(namedModel(), [&](auto& m) { m.failed["Example Cafe"] = why; }));
    platform::ui::TextField *name = nullptr, *note = nullptr;
    for (auto* f : allOf<platform::ui::TextField>(*p)) {
        if (f->text() == "Example Cafe") name = f;
        if (f->text() == why) note = f;
    }
    ASSERT_TRUE(name && note);
    EXPECT_TRUE(Panel::fits("Example Cafe", Theme::ui(13), name->frame().width())) << name->frame().width();
    EXPECT_LE(note->frame().maxY(), name->frame().minY()) << "the reason is on its own line";
    EXPECT_LE(std::abs(note->frame().minX() - name->frame().minX()), 0.5);
}

TEST_F(WiFiPanel, EveryRowIconIsCentredOnItsRow) {
    auto p = build(changed(namedModel(), [](auto& m) {
        m.snapshot.route = panelBridgeRoute(), m.advice = sixGHzAdvice, m.peerDenied = true;
        m.instant.push_back({.id = "B2", .name = "Second iPhone"});
        m.hotspots = {panelNet("Pixel Hotspot", -60)};
    }));
    int icons = 0;
    for (HoverRow* row : allOf<HoverRow>(*p))
        for (const auto& sub : row->subviews())
            if (dynamic_cast<platform::ui::ImageView*>(sub.get()) && sub->frame().minX() < 40) {
                ++icons;
                EXPECT_LE(std::abs(sub->frame().midY() - row->bounds().midY()), 1.0) << row->accessibilityLabel();
            }
    EXPECT_EQ(icons, 12);
}

TEST_F(WiFiPanel, APasswordRowSubmitsCancelsAndKeepsWhatIsTypedAcrossRebuilds) {
    const WiFiPanelModel asking = changed(namedModel(), [](auto& m) { m.askingPassword = "Example Office"; });
    auto p = build(asking);
    auto window = platform::ui::Window::make({0, 0, Panel::width, p->frame().size.height}, platform::ui::style::borderless);
    window->setContentView(p);
    window->orderFront();
    auto field = p->passwordField();
    ASSERT_TRUE(field);
    EXPECT_EQ(p->passwordNetwork()->ssid, "Example Office");
    EXPECT_NE(window->firstResponder(), field.get()) << "focus comes on the next main-queue turn";
    platform::Clock::advance(0.01);
    EXPECT_EQ(window->firstResponder(), field.get());

    platform::ui::interact::type("\r", window.get());
    pillTitled(*field->superview(), "Join")->fire();
    EXPECT_TRUE(heard.empty()) << "an empty field submits nothing";
    EXPECT_FALSE(p->isTyping());

    platform::ui::interact::type("hunter2", window.get());
    EXPECT_TRUE(p->isTyping());
    EXPECT_TRUE(p->update(changed(asking, [](auto& m) { m.joining.insert("Neighbor A"); })));
    auto rebuilt = p->passwordField();
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt, field);
    EXPECT_EQ(field->secureText(), "") << "the old field keeps nothing";
    EXPECT_EQ(rebuilt->secureText(), "hunter2");
    platform::Clock::advance(0.01);
    EXPECT_EQ(window->firstResponder(), rebuilt.get());
    for (const auto& t : p->texts) EXPECT_EQ(t.find("hunter2"), std::string::npos) << t;

    platform::ui::interact::key(platform::ui::keycode::escape, "\x1b", 0, window.get());
    EXPECT_EQ(heard, std::vector<std::string>{"cancel"});
    platform::ui::interact::type("\r", window.get());
    EXPECT_EQ(heard.back(), "password Example Office hunter2 field:") << "cleared before the callback";
    EXPECT_EQ(heard.size(), 2u);

    platform::ui::interact::type("abc", window.get());
    p->update(namedModel());
    EXPECT_FALSE(p->passwordField()) << "the row closed";
    p->update(asking);
    ASSERT_TRUE(p->passwordField());
    EXPECT_EQ(p->passwordField()->secureText(), "") << "closing the row forgot the text";

    platform::Clock::advance(0.01);
    platform::ui::interact::type("abc", window.get());
    p->update(changed(namedModel(), [](auto& m) { m.askingPassword = "Neighbor B"; }));
    EXPECT_EQ(p->passwordNetwork()->ssid, "Neighbor B");
    EXPECT_EQ(p->passwordField()->secureText(), "") << "another network's row starts empty";
    EXPECT_EQ(p->passwordField()->placeholder(), "Password for Neighbor B");

    auto band = build(changed(namedModel(), [](auto& m) { m.advice = sixGHzAdvice, m.bandPassword = "Example Home 5G"; }));
    band->passwordField()->setSecureText("pw");
    pillTitled(*band, "Switch")->fire();
    EXPECT_EQ(heard.back(), "password Example Home 5G pw field:");
    window->close();
}

TEST_F(WiFiPanel, DrawsTheNamedModelInLightAndDark) {
    for (const auto& [look, name] : {std::pair{platform::Appearance::aqua(), "wifi-panel-named-light"},
                                     std::pair{platform::Appearance::darkAqua(), "wifi-panel-named-dark"}}) {
        auto p = build(namedModel());
        auto bitmap = paneltest::onBackground(p)->renderBitmap(2, look);
        ASSERT_TRUE(bitmap);
        EXPECT_GT(PanelsSelfTest::probes::distinctColors(*bitmap), 23) << name;
        orvtest::expectLooksLike(*bitmap, std::string(ORV_SOURCE_DIR) + "/tests/wifi/reference", name,
                                 std::string(ORV_BINARY_DIR) + "/panel-renders", "ORV_UPDATE_PANEL_REFERENCES");
    }
}
