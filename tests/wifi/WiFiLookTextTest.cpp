#include <gtest/gtest.h>

#include <functional>

#include "Orvelline/wifi/WiFiLook.hpp"
#include "platform/defaults/Defaults.hpp"

namespace {

using orv::CableIcon;
using orv::CablePath;
using orv::InternetRoute;
using orv::WiFiSnapshot;
using LkKind = InternetRoute::Kind;
namespace icons = orv::CableIcons;

WiFiSnapshot lookReading(const std::function<void(WiFiSnapshot&)>& edit) {
    WiFiSnapshot s;
    s.hasInterface = s.powerOn = true;
    s.rssi = -60;
    s.interfaceName = "en0";
    s.ssid = "Home";
    edit(s);
    return s;
}

std::optional<InternetRoute> lookRoute(LkKind kind, std::optional<orv::PeerPath> upstream = std::nullopt) {
    InternetRoute r;
    r.kind = kind;
    r.bsd = "en7";
    r.upstream = std::move(upstream);
    return r;
}

TEST(WiFiLookText, TheSpokenDescriptionSaysWhatTheBarShows) {
    struct Case {
        std::function<void(WiFiSnapshot&)> edit;
        std::string text;
    };
    const Case cases[] = {
        {[](WiFiSnapshot&) {}, "Wi-Fi: Home, good signal"},
        {[](WiFiSnapshot& s) { s.ssid.reset(); }, "Wi-Fi: connected, good signal"},
        {[](WiFiSnapshot& s) { s.route = lookRoute(LkKind::ethernet); },
         "Internet over Ethernet; Wi-Fi Home on standby"},
        {[](WiFiSnapshot& s) {
             s.route = lookRoute(LkKind::ethernet);
             s.ssid.reset();
         },
         "Internet over Ethernet; Wi-Fi network on standby"},
        {[](WiFiSnapshot& s) {
             s.route = lookRoute(LkKind::thunderbolt, orv::PeerPath{false, "Ethernet", "Mac Studio"});
             s.powerOn = false;
             s.rssi = 0;
         },
         "Internet over Thunderbolt \u2192 Ethernet"},
        {[](WiFiSnapshot& s) {
             s.powerOn = false;
             s.rssi = 0;
         },
         "Wi-Fi off"},
        {[](WiFiSnapshot& s) { s.rssi = 0; }, "Wi-Fi on, not connected"},
        {[](WiFiSnapshot& s) {
             s.onHotspot = true;
             s.rssi = -40;
             s.ostrivaneInstalled = true;
         },
         "Personal Hotspot: Home, excellent signal, Ostrivane is off"},
        {[](WiFiSnapshot& s) {
             s.onHotspot = true;
             s.rssi = -40;
             s.ostrivaneInstalled = s.ostrivaneUp = true;
         },
         "Personal Hotspot: Home, excellent signal, Ostrivane connected"},
        {[](WiFiSnapshot& s) {
             s.onHotspot = true;
             s.rssi = -40;
         },
         "Personal Hotspot: Home, excellent signal"},
    };
    for (const auto& c : cases) EXPECT_EQ(orv::WiFiLook::accessibilityText(lookReading(c.edit)), c.text);
}

TEST(WiFiLookText, TheSymbolNameFollowsTheRouteAndTheStyle) {
    const auto on = [](WiFiSnapshot&) {};
    const auto tb = [](WiFiSnapshot& s) { s.route = lookRoute(LkKind::thunderbolt); };
    const auto eth = [](WiFiSnapshot& s) { s.route = lookRoute(LkKind::ethernet); };
    EXPECT_EQ(orv::WiFiLook::symbolName(lookReading(tb), CableIcon::bolt), "bolt.horizontal.fill");
    EXPECT_EQ(orv::WiFiLook::symbolName(lookReading(eth), CableIcon::bolt), "cable.connector.horizontal");
    EXPECT_EQ(orv::WiFiLook::symbolName(lookReading(eth), CableIcon::network), "network");
    EXPECT_EQ(orv::WiFiLook::symbolName(lookReading(tb), CableIcon::wiredGlobe), "cable.connector.horizontal");
    EXPECT_EQ(orv::WiFiLook::symbolName(lookReading([](WiFiSnapshot& s) { s.powerOn = false; }), CableIcon::bolt),
              "wifi.slash");
    EXPECT_EQ(orv::WiFiLook::symbolName(lookReading([](WiFiSnapshot& s) { s.onHotspot = true; }), CableIcon::bolt),
              "personalhotspot");
    EXPECT_EQ(orv::WiFiLook::symbolName(lookReading(on), CableIcon::bolt), "wifi");
    // A VPN or a phone over USB is no cable: the fan.
    EXPECT_EQ(orv::WiFiLook::symbolName(lookReading([](WiFiSnapshot& s) { s.route = lookRoute(LkKind::iphoneUSB); }),
                                        CableIcon::bolt),
              "wifi");
}

TEST(WiFiLookText, PathStylesPickTheirGlyphs) {
    using Pair = std::pair<std::string, std::string>;
    const std::string bolt = "bolt.horizontal.fill", plug = "cable.connector.horizontal";
    for (LkKind kind : {LkKind::thunderbolt, LkKind::ethernet}) {
        const std::string b = kind == LkKind::thunderbolt ? bolt : plug;
        EXPECT_EQ(icons::look(CableIcon::wiredGlobe, CablePath::viaWiFiMac, kind), (Pair{"wifi", b}));
        for (CablePath p : {CablePath::wired, CablePath::viaWiredMac, CablePath::cableUnknown}) {
            EXPECT_EQ(icons::look(CableIcon::wiredGlobe, p, kind), (Pair{"globe", b}));
            EXPECT_EQ(icons::look(CableIcon::wiredSolo, p, kind), (Pair{"", b}));
        }
        EXPECT_EQ(icons::look(CableIcon::wiredMark, CablePath::wired, kind), (Pair{"", "ethernet.mark"}));
        EXPECT_EQ(icons::look(CableIcon::wiredMark, CablePath::viaWiredMac, kind), (Pair{"ethernet.mark", bolt}));
        EXPECT_EQ(icons::look(CableIcon::wiredMark, CablePath::cableUnknown, kind), (Pair{"ethernet.mark", bolt}));
        EXPECT_EQ(icons::look(CableIcon::wiredMark, CablePath::viaWiFiMac, kind), (Pair{"wifi", plug}));
        EXPECT_EQ(icons::look(CableIcon::wiredSolo, CablePath::viaWiFiMac, kind), (Pair{"wifi", plug}));
        EXPECT_EQ(icons::look(CableIcon::connector, CablePath::wired, kind), (Pair{"wifi", plug}));
    }
    int paths = 0;
    for (CableIcon icon : icons::all) {
        paths += icons::drawsPath(icon);
        EXPECT_EQ(icons::named(icons::rawValue(icon)), icon);
    }
    EXPECT_EQ(paths, 3);
}

// The stored style is read on every call and never written.
class CableIconStored : public ::testing::Test {
protected:
    void TearDown() override { (void)platform::Defaults::standard().remove(icons::key); }
};

TEST_F(CableIconStored, OnlyAnExactNameCounts) {
    auto& defaults = platform::Defaults::standard();
    EXPECT_EQ(icons::current(), CableIcon::wiredGlobe);
    ASSERT_TRUE(defaults.set(icons::key, platform::Value(std::string("bolt"))));
    EXPECT_EQ(icons::current(), CableIcon::bolt);
    for (const std::string other : {"Bolt", "", " bolt"}) {
        ASSERT_TRUE(defaults.set(icons::key, platform::Value(other)));
        EXPECT_EQ(icons::current(), CableIcon::wiredGlobe) << other;
    }
    ASSERT_TRUE(defaults.set(icons::key, platform::Value(3.0)));
    EXPECT_EQ(icons::current(), CableIcon::wiredGlobe);
    ASSERT_TRUE(defaults.remove(icons::key));
    EXPECT_EQ(icons::current(), CableIcon::wiredGlobe);
}

} // namespace
