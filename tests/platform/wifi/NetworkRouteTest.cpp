#include <gtest/gtest.h>

#include "platform/fs/Fs.hpp"

#include "platform/wifi/Network.hpp"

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

} // namespace
