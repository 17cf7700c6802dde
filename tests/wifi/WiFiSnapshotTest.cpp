#include <gtest/gtest.h>

#include "Orvelline/wifi/WiFiItem.hpp"
#include "Orvelline/wifi/WiFiSnapshot.hpp"

namespace {

using orv::InternetRoute;
using orv::WiFiSnapshot;
using RouteKind = InternetRoute::Kind;

TEST(WiFiSignal, FillWordAndStepFollowTheirThresholds) {
    struct Case {
        int rssi;
        double bars;
        const char* word;
        int step;
    } cases[] = {
        {-90, 0.01, "Weak", -81}, {-81, 0.01, "Weak", -81}, {-80, 0.34, "Weak", -76},  {-76, 0.34, "Weak", -76},
        {-75, 0.34, "Fair", -71}, {-71, 0.34, "Fair", -71}, {-70, 0.67, "Fair", -68},  {-68, 0.67, "Fair", -68},
        {-67, 0.67, "Good", -61}, {-61, 0.67, "Good", -61}, {-60, 1.0, "Good", -56},   {-56, 1.0, "Good", -56},
        {-55, 1.0, "Excellent", -1}, {-1, 1.0, "Excellent", -1}, {0, 1.0, "Excellent", 0}, {7, 1.0, "Excellent", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rssi);
        EXPECT_EQ(WiFiSnapshot::bars(c.rssi), c.bars);
        EXPECT_EQ(WiFiSnapshot::quality(c.rssi), c.word);
        EXPECT_EQ(WiFiSnapshot::step(c.rssi), c.step);
    }
    // Every value draws and reads as its step does.
    for (int rssi = -100; rssi < 0; ++rssi) {
        const int s = WiFiSnapshot::step(rssi);
        EXPECT_EQ(WiFiSnapshot::bars(rssi), WiFiSnapshot::bars(s)) << rssi;
        EXPECT_EQ(WiFiSnapshot::quality(rssi), WiFiSnapshot::quality(s)) << rssi;
    }
}

TEST(WiFiSignal, TheSnapshotsFillNeedsAnAssociation) {
    WiFiSnapshot s;
    s.hasInterface = true;
    s.rssi = -50;
    EXPECT_EQ(s.bars(), 0.0); // radio off
    s.powerOn = true;
    EXPECT_TRUE(s.associated());
    EXPECT_EQ(s.bars(), 1.0);
    s.rssi = 0;
    EXPECT_FALSE(s.associated());
    EXPECT_EQ(s.bars(), 0.0);
}

TEST(WiFiWords, LinkRatesInBits) {
    const std::pair<double, const char*> cases[] = {
        {864, "864 Mb/s"},   {1080, "1.08 Gb/s"}, {5000, "5 Gb/s"},    {2500, "2.5 Gb/s"}, {999.4, "999 Mb/s"},
        {999.6, "1 Gb/s"},   {86.7, "87 Mb/s"},   {10.5, "11 Mb/s"},   {9.9, "9.9 Mb/s"},  {6.5, "6.5 Mb/s"},
        {0, "0.0 Mb/s"},
    };
    for (const auto& [mbps, text] : cases) EXPECT_EQ(WiFiSnapshot::linkRate(mbps), text) << mbps;
}

TEST(WiFiWords, GenerationSecurityBandAndWidthNames) {
    using S = WiFiSnapshot;
    EXPECT_EQ(S::generationName(6, 3), "Wi-Fi 6E \u00b7 802.11ax");
    EXPECT_EQ(S::generationName(6, 2), "Wi-Fi 6 \u00b7 802.11ax");
    EXPECT_EQ(S::generationName(7, 3), "Wi-Fi 7 \u00b7 802.11be");
    EXPECT_EQ(S::generationName(4, 1), "Wi-Fi 4 \u00b7 802.11n");
    EXPECT_EQ(S::generationName(1, 2), "802.11a");
    for (int phy : {0, -1, 8}) EXPECT_FALSE(S::generationName(phy, 2)) << phy;

    const std::pair<int, const char*> security[] = {
        {0, "Open"},        {1, "WEP"},           {3, "WPA Personal"},  {5, "WPA2 Personal"},
        {6, "WEP"},         {10, "Enterprise"},   {11, "WPA3 Personal"}, {12, "WPA3 Enterprise"},
        {13, "WPA3 Personal"}, {14, "Enhanced Open"}, {15, "Enhanced Open"},
    };
    for (const auto& [raw, name] : security) EXPECT_EQ(S::securityName(raw), name) << raw;
    for (auto raw : {std::optional<int>{}, std::optional<int>{16}, std::optional<int>{-1},
                     std::optional<int>{std::numeric_limits<int>::max()}})
        EXPECT_FALSE(S::securityName(raw));

    WiFiSnapshot s;
    s.bandRaw = 2;
    s.channel = 36;
    EXPECT_EQ(s.bandDetail(), "5 GHz \u00b7 channel 36");
    s.channel.reset();
    EXPECT_EQ(s.bandDetail(), "5 GHz");
    s.bandRaw = 0;
    EXPECT_FALSE(s.band());
    EXPECT_FALSE(s.bandDetail());
    EXPECT_FALSE(s.width());
    s.widthRaw = 4;
    EXPECT_EQ(s.width(), "160 MHz");
}

WiFiSnapshot joined(std::optional<InternetRoute> route) {
    WiFiSnapshot s;
    s.hasInterface = s.powerOn = true;
    s.rssi = -55;
    s.interfaceName = "en0";
    s.route = std::move(route);
    return s;
}

InternetRoute routeOf(RouteKind kind, std::string bsd = "en0") {
    InternetRoute r;
    r.kind = kind;
    r.bsd = std::move(bsd);
    return r;
}

TEST(WiFiRoute, WhatCarriesTheInternetAndStandby) {
    struct Case {
        RouteKind kind;
        bool hotspot;
        const char* label;
        bool standby;
    } cases[] = {
        {RouteKind::wifi, false, "Wi-Fi", false},
        {RouteKind::wifi, true, "iPhone hotspot", false},
        {RouteKind::ethernet, false, "Ethernet", true},
        {RouteKind::thunderbolt, false, "Thunderbolt cable", true},
        {RouteKind::iphoneUSB, false, "iPhone over USB", true},
        {RouteKind::vpn, true, "VPN", false},
        {RouteKind::other, false, "en9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WiFiSnapshot s = joined(routeOf(c.kind, c.kind == RouteKind::other ? "en9" : "en0"));
        s.onHotspot = c.hotspot;
        EXPECT_EQ(s.internetLabel(), c.label);
        EXPECT_EQ(s.standby(), c.standby);
        s.rssi = 0; // not joined: never on standby
        EXPECT_FALSE(s.standby());
    }
    WiFiSnapshot tb = joined(routeOf(RouteKind::thunderbolt, "bridge0"));
    tb.route->upstream = orv::PeerPath{false, "Ethernet", "Mac Studio"};
    EXPECT_EQ(tb.internetLabel(), "Thunderbolt \u2192 Ethernet");
    EXPECT_FALSE(joined(std::nullopt).internetLabel());
}

TEST(WiFiRoute, TheTetheringAppsWordsAndItsMissingWarning) {
    WiFiSnapshot s = joined(routeOf(RouteKind::ostrivane, "utun11"));
    s.ostrivaneUp = s.ostrivaneInstalled = true;
    EXPECT_EQ(s.internetLabel(), "Ostrivane");
    s.onHotspot = true;
    EXPECT_EQ(s.internetLabel(), "iPhone via Ostrivane");
    s.route.reset();
    EXPECT_EQ(s.internetLabel(), "iPhone via Ostrivane"); // without a route too

    WiFiSnapshot missing = joined(routeOf(RouteKind::wifi));
    missing.onHotspot = missing.ostrivaneInstalled = true;
    EXPECT_TRUE(missing.ostrivaneMissing());
    struct Variation {
        const char* what;
        void (*apply)(WiFiSnapshot&);
    } notMissing[] = {
        {"up", [](WiFiSnapshot& x) { x.ostrivaneUp = true; }},
        {"not installed", [](WiFiSnapshot& x) { x.ostrivaneInstalled = false; }},
        {"not on the hotspot", [](WiFiSnapshot& x) { x.onHotspot = false; }},
        {"not joined", [](WiFiSnapshot& x) { x.rssi = 0; }},
        {"an Ethernet cable", [](WiFiSnapshot& x) { x.route->kind = RouteKind::ethernet; }},
        {"an iPhone over USB", [](WiFiSnapshot& x) { x.route->kind = RouteKind::iphoneUSB; }},
    };
    for (const auto& v : notMissing) {
        WiFiSnapshot x = missing;
        v.apply(x);
        EXPECT_FALSE(x.ostrivaneMissing()) << v.what;
    }
}

TEST(WiFiRoute, SnapshotsDifferingInAnyReadingAreUnequal) {
    InternetRoute tb = routeOf(RouteKind::thunderbolt, "bridge0");
    tb.upstream = orv::PeerPath{true, "Wi-Fi", "Mac mini"};
    const WiFiSnapshot base = joined(tb);
    EXPECT_EQ(base, joined(tb));
    WiFiSnapshot noise = base;
    noise.noise = -90;
    EXPECT_NE(base, noise);
    WiFiSnapshot answer = base;
    answer.route->upstream->model = "Mac Studio";
    EXPECT_NE(base, answer);
    WiFiSnapshot unanswered = base;
    unanswered.route->upstream.reset();
    EXPECT_NE(base, unanswered);
}

TEST(WiFiHotspotAddress, OnlyThePhonesSubnetsCount) {
    for (const char* yes : {"172.20.10.2", "192.0.0.2"}) EXPECT_TRUE(orv::WiFiItem::isHotspotAddress(yes)) << yes;
    for (const char* no : {"192.168.1.20", "192.168.0.2", "172.20.100.2", "10.172.20.10", "fe80::1", ""})
        EXPECT_FALSE(orv::WiFiItem::isHotspotAddress(no)) << no;
}

} // namespace
