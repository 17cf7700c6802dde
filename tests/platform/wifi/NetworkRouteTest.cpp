#include <gtest/gtest.h>

#include "platform/fs/Fs.hpp"

#include "platform/wifi/Hotspot.hpp"
#include "platform/wifi/Network.hpp"
#include "platform/wifi/WiFi.hpp"
#include "tests/support/TestEnv.hpp"

namespace {

namespace net = platform::network;
using Addresses = std::vector<net::IPv4Address>;

TEST(NetworkRoute, AFreshMacRoutesThroughWiFiWithItsHomeAddress) {
    const auto global = net::ipv4Global();
    ASSERT_TRUE(global);
    EXPECT_EQ(global->primaryInterface, "en0");
    EXPECT_EQ(global->router, "192.168.1.1");
    EXPECT_EQ(net::ipv4Addresses("en0"), (Addresses{{"192.168.1.20", "255.255.255.0"}}));
    EXPECT_EQ(net::ipv4Addresses("lo0"), (Addresses{{"127.0.0.1", "255.0.0.0"}}));
    EXPECT_TRUE(net::ipv4Addresses("en9").empty());
}

TEST(NetworkRoute, RouteAndAddressChangesAreKeptAndBadOnesRefused) {
    ASSERT_TRUE(net::setInterface("en5", "Ethernet", "USB 10/100/1000 LAN"));
    ASSERT_TRUE(net::setPrimary("en5", "10.0.0.1"));
    ASSERT_TRUE(net::addAddress("en5", "10.0.0.7", "255.0.0.0"));
    ASSERT_TRUE(net::addAddress("en5", "10.0.0.8", "255.0.0.0"));
    ASSERT_TRUE(net::addAddress("en5", "10.0.0.7", "255.255.0.0")); // a new mask, same place
    EXPECT_EQ(net::ipv4Addresses("en5"), (Addresses{{"10.0.0.7", "255.255.0.0"}, {"10.0.0.8", "255.0.0.0"}}));
    ASSERT_TRUE(net::removeAddress("en5", "10.0.0.7"));
    EXPECT_EQ(net::ipv4Addresses("en5"), (Addresses{{"10.0.0.8", "255.0.0.0"}}));
    EXPECT_EQ(net::ipv4Global()->primaryInterface, "en5");

    struct Refused {
        const char* what;
        bool ok;
    } const refused[] = {
        {"a route through an interface the Mac lacks", net::setPrimary("en9", std::nullopt)},
        {"a router that is no address", net::setPrimary("en0", "router")},
        {"a router without an interface", net::setPrimary(std::nullopt, "10.0.0.1")},
        {"an address that is no dotted quad", net::addAddress("en0", "10.0.0", "255.0.0.0")},
        {"a mask that is no dotted quad", net::addAddress("en0", "10.0.0.9", "/8")},
        {"an address the interface does not hold", net::removeAddress("en0", "10.9.9.9")},
        {"an address on an interface the Mac lacks", net::addAddress("en9", "10.0.0.9", "255.0.0.0")},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(r.ok) << r.what;
    }
    EXPECT_FALSE(net::lastProblem().empty());
    EXPECT_EQ(net::ipv4Global()->primaryInterface, "en5") << "a refused change keeps the route";

    ASSERT_TRUE(net::removeInterface("en5"));
    EXPECT_FALSE(net::ipv4Global()->primaryInterface) << "the route goes with its interface";
    ASSERT_TRUE(net::setPrimary(std::nullopt, std::nullopt));
    EXPECT_FALSE(net::ipv4Global()->router);
}

TEST(NetworkRoute, ATableWrittenBeforeIPv4GetsTheFreshAddressesAndRoute) {
    const std::string path = platform::fs::simmacRoot() + "/network.json";
    ASSERT_TRUE(platform::fs::writeAtomic(
        path, R"({"wifi":null,"interfaces":[{"name":"en0","type":"IEEE80211","displayName":"Wi-Fi"}]})"));
    EXPECT_EQ(net::ipv4Global()->primaryInterface, "en0");
    EXPECT_EQ(net::ipv4Addresses("en0"), (Addresses{{"192.168.1.20", "255.255.255.0"}}));
}

// The Wi-Fi link owns its interface's address and its share of the route.
class WiFiLinkRoute : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::wifi::reset()); }
    void TearDown() override { (void)platform::wifi::reset(); }

    static Addresses home() { return {{"192.168.1.20", "255.255.255.0"}}; }
    static std::optional<std::string> primary() { return net::ipv4Global()->primaryInterface; }
    static std::optional<std::string> router() { return net::ipv4Global()->router; }
    orvtest::VirtualTime vt; // a join blocks its caller for a second
};

TEST_F(WiFiLinkRoute, OffOrNotJoinedTheLinkHasNoAddressAndAJoinGivesItBack) {
    namespace wf = platform::wifi;
    struct Case {
        const char* what;
        bool (*drop)();
        bool (*join)();
    } const cases[] = {
        {"radio off, then on", [] { return wf::setPower(false); }, [] { return wf::setPower(true) && wf::setNetwork("Test User\u2019s  Home"); }},
        {"switched off by an app", [] { return !wf::switchPower(false); }, [] { return !wf::switchPower(true) && wf::setNetwork("Test User\u2019s  Home"); }},
        {"on and not joined", [] { return wf::setNetwork(std::nullopt); }, [] { return wf::joinWithProfile("en0", "Test User\u2019s  Home"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(wf::reset());
        ASSERT_TRUE(c.drop());
        EXPECT_TRUE(net::ipv4Addresses("en0").empty());
        const auto walk = net::addressList();
        ASSERT_TRUE(walk);
        for (const auto& e : *walk) EXPECT_NE(e.name, "en0") << e.address;
        EXPECT_FALSE(primary()) << "no other interface holds an address";
        EXPECT_FALSE(router());
        EXPECT_EQ(net::ipv4Addresses("lo0"), (Addresses{{"127.0.0.1", "255.0.0.0"}}));
        ASSERT_TRUE(c.join());
        EXPECT_EQ(net::ipv4Addresses("en0"), home());
        EXPECT_EQ(primary(), "en0");
        EXPECT_EQ(router(), "192.168.1.1");
    }
}

TEST_F(WiFiLinkRoute, TheRouteFallsBackToAnotherInterfaceAndComesBackWithTheJoin) {
    namespace wf = platform::wifi;
    // A cable that has routed before, then handed the route back to Wi-Fi.
    ASSERT_TRUE(net::setInterface("en5", "Ethernet", "USB 10/100/1000 LAN"));
    ASSERT_TRUE(net::addAddress("en5", "10.0.0.7", "255.0.0.0"));
    ASSERT_TRUE(net::setPrimary("en5", "10.0.0.1"));
    ASSERT_TRUE(net::setPrimary("en0", "192.168.1.1"));
    ASSERT_TRUE(net::setPrimaryIPv6("en0", "fe80::1"));

    ASSERT_TRUE(wf::setPower(false));
    EXPECT_EQ(primary(), "en5");
    EXPECT_EQ(router(), "10.0.0.1");
    EXPECT_FALSE(net::ipv6Global()->primaryInterface) << "nor does IPv6 stay on a link that is down";
    ASSERT_TRUE(wf::setPower(true));
    ASSERT_TRUE(wf::setNetwork("Test User\u2019s  Home"));
    EXPECT_EQ(primary(), "en0");
    EXPECT_EQ(router(), "192.168.1.1");
    EXPECT_EQ(net::ipv6Global()->primaryInterface, "en0");
    EXPECT_EQ(net::ipv6Global()->router, "fe80::1");

    // A route the Wi-Fi link did not hold stays where it is both ways.
    ASSERT_TRUE(net::setPrimary("en5", "10.0.0.1"));
    ASSERT_TRUE(wf::setPower(false));
    ASSERT_TRUE(wf::setPower(true));
    ASSERT_TRUE(wf::setNetwork("Test User\u2019s  Home"));
    EXPECT_EQ(primary(), "en5");
    EXPECT_EQ(net::ipv4Addresses("en0"), home());
}

TEST_F(WiFiLinkRoute, APhonesNetworkGivesThePhonesSubnetAndTheHomeAddressComesBack) {
    namespace wf = platform::wifi;
    const auto answer = wf::hotspotScript().answers.at("phone-1");
    const wf::ScannedNetwork phone{answer.ssid, -45, wf::Channel{2, 149, 2}, {4}};
    ASSERT_TRUE(wf::changeInterface([&](wf::Interface& i) { i.scanScript.sightings.push_back({phone, answer.password}); }));
    ASSERT_FALSE(wf::associate(phone, answer.password).has_value());
    EXPECT_EQ(net::ipv4Addresses("en0"), (Addresses{{"172.20.10.2", "255.255.255.240"}}));
    EXPECT_EQ(primary(), "en0");
    EXPECT_EQ(router(), "172.20.10.1");

    ASSERT_TRUE(wf::setPower(false));
    EXPECT_TRUE(net::ipv4Addresses("en0").empty());
    EXPECT_FALSE(primary());
    ASSERT_TRUE(wf::setPower(true));
    ASSERT_TRUE(wf::joinWithProfile("en0", "Test User\u2019s  Home"));
    EXPECT_EQ(net::ipv4Addresses("en0"), home()) << "the phone's address is not the home network's";
    EXPECT_EQ(router(), "192.168.1.1");
}

} // namespace
