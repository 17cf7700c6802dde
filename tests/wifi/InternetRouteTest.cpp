#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Orvelline/wifi/InternetRoute.hpp"
#include "Orvelline/wifi/WiFiSnapshot.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/simstate/StateFile.hpp"
#include "platform/ui/Workspace.hpp"
#include "platform/wifi/Network.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/support/TestEnv.hpp"

namespace {

using orv::CablePath;
using orv::InternetRoute;
using orv::PeerPath;
using RtKind = InternetRoute::Kind;
namespace rtNet = platform::network;
namespace rtPaths = orv::CablePaths;

InternetRoute routeNamed(RtKind kind, std::string gateway = "", std::optional<PeerPath> upstream = std::nullopt) {
    InternetRoute r;
    r.kind = kind;
    r.bsd = "x0";
    r.gateway = std::move(gateway);
    r.upstream = std::move(upstream);
    return r;
}

TEST(InternetRouteKinds, ClassifiesByNameTypeAndDisplay) {
    struct Case {
        std::string bsd;
        std::optional<std::string> type, display, wifiBSD;
        RtKind kind;
    };
    const std::optional<std::string> none;
    const Case cases[] = {
        {"bridge0", "Bridge", "Thunderbolt Bridge", "en0", RtKind::thunderbolt},
        {"en8", "Ethernet", "iPhone USB", "en0", RtKind::iphoneUSB},
        {"en7", "Ethernet", "USB 10/100/1000 LAN", "en0", RtKind::ethernet},
        {"en0", none, none, "en0", RtKind::wifi},
        {"en0", "Ethernet", "THUNDERBOLT", "en0", RtKind::wifi}, // the Wi-Fi name wins
        {"en1", "IEEE80211", "Wi-Fi", none, RtKind::wifi},
        {"en5", "Ethernet", "thunderbolt ethernet", "en0", RtKind::thunderbolt},
        {"utun4", none, none, "en0", RtKind::vpn},
        {"utun3", none, none, "en0", RtKind::vpn},
        {"ipsec0", none, none, "en0", RtKind::vpn},
        {"ppp0", none, none, "en0", RtKind::vpn},
        {"en9", none, none, "en0", RtKind::other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InternetRoute::classify(c.bsd, c.type, c.display, c.wifiBSD), c.kind) << c.bsd;
    InternetRoute other = routeNamed(RtKind::other);
    other.bsd = "en9";
    EXPECT_EQ(InternetRoute::label(other, false), "en9");
    for (RtKind k : {RtKind::wifi, RtKind::ethernet, RtKind::thunderbolt, RtKind::iphoneUSB, RtKind::vpn,
                     RtKind::ostrivane, RtKind::other})
        EXPECT_EQ(InternetRoute::kindNamed(InternetRoute::rawValue(k)), k);
    EXPECT_FALSE(InternetRoute::kindNamed("Wifi"));
}

TEST(InternetRouteKinds, ThunderboltLabelsPathsAndWiFiInPathFollowTheFarMac) {
    struct Case {
        std::optional<PeerPath> upstream;
        std::string label;
        std::optional<CablePath> path;
        std::optional<bool> wifiInPath;
    };
    const Case cases[] = {
        {std::nullopt, "Thunderbolt cable", CablePath::cableUnknown, std::nullopt},
        {PeerPath{std::nullopt, "VPN", "Mac mini"}, "Thunderbolt \u2192 VPN", CablePath::cableUnknown, std::nullopt},
        {PeerPath{false, "Ethernet", ""}, "Thunderbolt \u2192 Ethernet", CablePath::viaWiredMac, false},
        {PeerPath{true, "Wi-Fi", ""}, "Thunderbolt \u2192 Wi-Fi", CablePath::viaWiFiMac, true},
        {PeerPath{true, "", ""}, "Thunderbolt cable", CablePath::viaWiFiMac, true},
    };
    for (const auto& c : cases) {
        const auto r = routeNamed(RtKind::thunderbolt, "192.168.2.1", c.upstream);
        EXPECT_EQ(InternetRoute::label(r, true), c.label);
        EXPECT_EQ(rtPaths::of(r), c.path) << c.label;
        EXPECT_EQ(r.wifiInPath(), c.wifiInPath) << c.label;
        EXPECT_TRUE(r.isCable());
    }
    // Only a far Mac on Wi-Fi draws the fan; only wired paths have no Wi-Fi.
    for (CablePath p : rtPaths::all) {
        EXPECT_EQ(rtPaths::drawsFan(p), p == CablePath::viaWiFiMac);
        EXPECT_EQ(rtPaths::noWiFi(p), p == CablePath::wired || p == CablePath::viaWiredMac);
        EXPECT_EQ(rtPaths::named(rtPaths::rawValue(p)), p);
    }
    EXPECT_FALSE(rtPaths::named("Wired"));
    EXPECT_EQ(rtPaths::of(routeNamed(RtKind::ethernet)), CablePath::wired);
    EXPECT_FALSE(rtPaths::of(routeNamed(RtKind::iphoneUSB)));
    EXPECT_FALSE(rtPaths::of(std::nullopt));

    EXPECT_FALSE(routeNamed(RtKind::vpn).wifiInPath());
    EXPECT_FALSE(routeNamed(RtKind::other).wifiInPath());
    EXPECT_EQ(routeNamed(RtKind::ethernet).wifiInPath(), false);
    EXPECT_EQ(routeNamed(RtKind::iphoneUSB).wifiInPath(), false);
    EXPECT_EQ(routeNamed(RtKind::wifi).wifiInPath(), true);
    EXPECT_EQ(routeNamed(RtKind::ostrivane).wifiInPath(), true);
    EXPECT_EQ(InternetRoute::label(routeNamed(RtKind::wifi), true), "iPhone hotspot");
    EXPECT_EQ(InternetRoute::label(routeNamed(RtKind::ethernet), true), "Ethernet");
}

TEST(InternetRouteKinds, ReachesNamesTheFarEnd) {
    EXPECT_EQ(routeNamed(RtKind::thunderbolt, "192.168.2.1", PeerPath{true, "Wi-Fi", "Mac Studio (M5 Ultra)"}).reaches(),
              "Mac Studio (shared)");
    EXPECT_EQ(routeNamed(RtKind::thunderbolt, "192.168.2.1").reaches(), "Another Mac (shared)");
    EXPECT_EQ(routeNamed(RtKind::thunderbolt, "192.168.2.1", PeerPath{true, "Wi-Fi", ""}).reaches(),
              "Another Mac (shared)");
    EXPECT_EQ(routeNamed(RtKind::thunderbolt, "10.0.0.1").reaches(), "Router 10.0.0.1");
    EXPECT_EQ(routeNamed(RtKind::ethernet, "192.168.1.254").reaches(), "Router 192.168.1.254");
    EXPECT_FALSE(routeNamed(RtKind::ethernet, "").reaches());
}

TEST(InternetRouteKinds, RateTextShowsOneUnit) {
    EXPECT_EQ(InternetRoute::rateText(std::nullopt), "Measuring\u2026");
    EXPECT_EQ(InternetRoute::rateText(orv::CableRate{84'700'000, 90'500'000}),
              "\u2193 84.7  \u2191 90.5 MB/s");
    const std::string slow = InternetRoute::rateText(orv::CableRate{1'250'000, 300'000});
    EXPECT_EQ(slow.find("MB/s"), slow.rfind("MB/s")) << slow;
}

TEST(InternetRouteKinds, TheTunnelIsAUtunHoldingExactlyItsAddress) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(orv::Ostrivane::tunnel(Pairs{{"en0", "198.18.0.1"}, {"utun11", "198.18.0.1"}}), "utun11");
    EXPECT_FALSE(orv::Ostrivane::tunnel(Pairs{{"en0", "198.18.0.1"}}));
    EXPECT_FALSE(orv::Ostrivane::tunnel(Pairs{{"utun3", "100.64.0.1"}}));
    EXPECT_EQ(orv::Ostrivane::tunnel(Pairs{{"utun4", "198.18.0.1"}, {"utun5", "198.18.0.2"}}), "utun4");
    EXPECT_FALSE(orv::Ostrivane::tunnel(Pairs{}));
}

// Routes read from the simulated Mac (a fresh one per test).
class InternetRouteReading : public ::testing::Test {
protected:
    static void addInterface(const std::string& bsd, const std::string& type, const std::string& display) {
        ASSERT_TRUE(rtNet::setInterface(bsd, type, display)) << rtNet::lastProblem();
    }
    // Edits the state file by hand, for states the scripting refuses.
    static void editState(const std::function<void(nlohmann::json&)>& edit) {
        const std::string path = std::string(std::getenv("ORV_SIMMAC")) + "/network.json";
        (void)rtNet::interfaces(); // written once read
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        auto j = nlohmann::json::parse(text.str());
        edit(j);
        std::ofstream(path) << j.dump();
        platform::simstate::bumpGeneration(std::getenv("ORV_SIMMAC"), "network.json"); // as a writer would
    }
};

TEST_F(InternetRouteReading, AFreshMacRoutesOverWiFi) {
    const auto r = InternetRoute::read(std::string("en0"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, RtKind::wifi);
    EXPECT_EQ(r->bsd, "en0");
    EXPECT_EQ(r->display, "Wi-Fi");
    EXPECT_EQ(r->gateway, "192.168.1.1");
    EXPECT_EQ(r->linkMbps, 0);
    EXPECT_FALSE(r->upstream);
    EXPECT_FALSE(rtNet::ipv6Global()->primaryInterface);
    EXPECT_EQ(*rtNet::addressList(), (std::vector<rtNet::AddressEntry>{{"lo0", "inet", "127.0.0.1", "255.0.0.0"},
                                                                      {"en0", "inet", "192.168.1.20", "255.255.255.0"}}));
}

TEST_F(InternetRouteReading, IPv6SuppliesTheRouteWhenIPv4HasNone) {
    addInterface("en7", "Ethernet", "USB 10/100/1000 LAN");
    ASSERT_TRUE(rtNet::setPrimary(std::nullopt, std::nullopt));
    EXPECT_FALSE(InternetRoute::read(std::string("en0")));
    ASSERT_TRUE(rtNet::setPrimaryIPv6(std::string("en7"), std::string("fe80::1")));
    const auto r = InternetRoute::read(std::string("en0"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->bsd, "en7");
    EXPECT_EQ(r->gateway, "fe80::1");
    EXPECT_EQ(r->kind, RtKind::ethernet);
    EXPECT_FALSE(rtNet::setPrimaryIPv6(std::string("en7"), std::string("192.168.1.1")));
    EXPECT_FALSE(rtNet::setPrimary(std::string("en7"), std::string("fe80::1")));
}

TEST_F(InternetRouteReading, EthernetSpeedComesFromTheRegistryElseTheRecord) {
    addInterface("en7", "Ethernet", "USB 10/100/1000 LAN");
    ASSERT_TRUE(rtNet::setPrimary(std::string("en7"), std::string("192.168.1.254")));
    EXPECT_EQ(InternetRoute::read(std::nullopt)->linkMbps, 0);
    ASSERT_TRUE(rtNet::setSpeeds("en7", std::nullopt, 2'500'000'000));
    EXPECT_EQ(InternetRoute::read(std::nullopt)->linkMbps, 2500);
    ASSERT_TRUE(rtNet::setSpeeds("en7", 5'000'000'000, std::nullopt));
    EXPECT_EQ(InternetRoute::read(std::nullopt)->linkMbps, 5000);
    ASSERT_TRUE(rtNet::setSpeeds("en7", 1'000'000'000, std::nullopt));
    EXPECT_EQ(InternetRoute::label(*InternetRoute::read(std::nullopt), false), "Ethernet");

    // Every other kind measures nothing.
    addInterface("bridge0", "Bridge", "Thunderbolt Bridge");
    ASSERT_TRUE(rtNet::setSpeeds("bridge0", 10'000'000'000, 10'000'000'000));
    ASSERT_TRUE(rtNet::setPrimary(std::string("bridge0"), std::string("192.168.2.1")));
    const auto tb = InternetRoute::read(std::string("en0"));
    EXPECT_EQ(tb->kind, RtKind::thunderbolt);
    EXPECT_EQ(tb->linkMbps, 0);
    EXPECT_FALSE(tb->upstream);

    EXPECT_FALSE(InternetRoute::ioLinkSpeed("en42"));
    EXPECT_FALSE(InternetRoute::linkStats("en42"));
    EXPECT_FALSE(InternetRoute::ioLinkSpeed("lo0")); // a speed of 0 is none
    EXPECT_TRUE(InternetRoute::linkStats("lo0"));
}

TEST_F(InternetRouteReading, TheRecordsCountersPassFourGiBWithoutWrapping) {
    orvtest::VirtualTime time;
    addInterface("en7", "Ethernet", "USB 10/100/1000 LAN");
    ASSERT_TRUE(rtNet::setCounters("en7", 4'294'000'000, 10));
    ASSERT_TRUE(rtNet::setRate("en7", 1'000'000, 1'000));
    platform::Clock::advance(10);
    const auto stats = InternetRoute::linkStats("en7");
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->rx, 4'294'000'000ull + 10'000'000ull);
    EXPECT_EQ(stats->tx, 10u + 10'000u);
    const auto table = rtNet::interfaces();
    // The 32-bit link counter wraps.
    for (const auto& i : *table)
        if (i.name == "en7") {
            EXPECT_EQ(i.received, uint32_t(4'294'000'000ull + 10'000'000ull));
        }
}

TEST_F(InternetRouteReading, AnUnlistedPrimaryIsLookedForOnce) {
    addInterface("en7", "Ethernet", "USB 10/100/1000 LAN");
    editState([](nlohmann::json& j) { j["ipv4"] = {{"primary", "utun9"}, {"router", nullptr}}; });
    auto r = InternetRoute::read(std::string("en0"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, RtKind::vpn);
    EXPECT_EQ(r->display, "");
    // Listed later, it is still the name first read: no second walk.
    addInterface("utun9", "Ethernet", "Thunderbolt Bridge");
    EXPECT_EQ(InternetRoute::read(std::string("en0"))->kind, RtKind::vpn);
    // A name not seen before walks the list again and finds the later ones.
    ASSERT_TRUE(rtNet::setPrimary(std::string("en7"), std::nullopt));
    EXPECT_EQ(InternetRoute::read(std::string("en0"))->kind, RtKind::ethernet);
}

TEST_F(InternetRouteReading, TheSnapshotNamesTheTethersTunnelAndThePhonesHotspot) {
    addInterface("utun4", "VPN", "utun4");
    ASSERT_TRUE(rtNet::addAddress("utun4", "198.18.0.1", "255.255.255.0"));
    ASSERT_TRUE(rtNet::setPrimary(std::string("utun4"), std::nullopt));
    EXPECT_EQ(orv::Ostrivane::tunnelInterface(), "utun4");
    auto s = orv::WiFiSnapshot::read();
    EXPECT_TRUE(s.ostrivaneInstalled);
    EXPECT_EQ(s.ostrivaneUp, orv::Ostrivane::running());
    ASSERT_TRUE(s.route);
    EXPECT_EQ(s.route->kind, s.ostrivaneUp ? RtKind::ostrivane : RtKind::vpn);
    EXPECT_FALSE(s.onHotspot);
    ASSERT_TRUE(rtNet::addAddress("en0", "172.20.10.2", "255.255.255.240"));
    EXPECT_TRUE(orv::WiFiSnapshot::read().onHotspot);
}

TEST_F(InternetRouteReading, TheInstalledCheckAsksTheWorkspaceOnceAMinute) {
    orvtest::VirtualTime time;
    auto& ws = platform::ws::WindowServer::shared();
    EXPECT_TRUE(orv::Ostrivane::installed());
    ASSERT_TRUE(ws.setCatalogAppInstalled(orv::Ostrivane::bundleID, false));
    EXPECT_FALSE(platform::ui::Workspace::urlForApplication(orv::Ostrivane::bundleID));
    platform::Clock::advance(59);
    EXPECT_TRUE(orv::Ostrivane::installed()); // the answer taken a minute ago stands
    platform::Clock::advance(1);
    EXPECT_FALSE(orv::Ostrivane::installed());
    ASSERT_TRUE(ws.setCatalogAppInstalled(orv::Ostrivane::bundleID, true));
    platform::Clock::advance(60);
    EXPECT_TRUE(orv::Ostrivane::installed());
}

} // namespace
