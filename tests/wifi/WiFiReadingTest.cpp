#include <gtest/gtest.h>

#include "Orvelline/wifi/WiFiScanner.hpp"
#include "Orvelline/wifi/WiFiSnapshot.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/wifi/WiFi.hpp"

namespace {

using orv::WiFiSnapshot;
namespace rdWifi = platform::wifi;
namespace rdPrivacy = platform::privacy;

// Readings of the simulated Mac's Wi-Fi client; every change is put back.
class WiFiReading : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rdWifi::reset()); }
    void TearDown() override {
        (void)rdWifi::reset();
        rdPrivacy::reset(rdPrivacy::Service::Location, rdPrivacy::effectiveClient());
    }
    static void grantLocation() {
        ASSERT_TRUE(rdPrivacy::grant(rdPrivacy::Service::Location, rdPrivacy::effectiveClient()));
    }
};

TEST_F(WiFiReading, AFreshMacReadsItsHomeNetwork) {
    grantLocation();
    const WiFiSnapshot s = WiFiSnapshot::read();
    EXPECT_TRUE(s.hasInterface);
    EXPECT_TRUE(s.associated());
    EXPECT_EQ(s.interfaceName, "en0");
    EXPECT_EQ(s.ssid, "Test User\u2019s  Home");
    EXPECT_EQ(s.quality(), "Excellent");
    EXPECT_EQ(s.bandDetail(), "5 GHz \u00b7 channel 149");
    EXPECT_EQ(s.width(), "80 MHz");
    EXPECT_EQ(s.generation(), "Wi-Fi 6 \u00b7 802.11ax");
    EXPECT_EQ(s.security(), "WPA2 Personal");
    EXPECT_EQ(WiFiSnapshot::linkRate(s.rateMbps), "864 Mb/s");
    EXPECT_EQ(s.noise, -94);
}

TEST_F(WiFiReading, TheNameNeedsTheLocationGrantAndNothingElseDoes) {
    const WiFiSnapshot withheld = WiFiSnapshot::read();
    EXPECT_FALSE(withheld.ssid);
    EXPECT_TRUE(withheld.associated());
    EXPECT_EQ(withheld.securityRaw, 4);
    grantLocation();
    WiFiSnapshot named = WiFiSnapshot::read();
    EXPECT_TRUE(named.ssid);
    named.ssid.reset();
    EXPECT_EQ(named, withheld);
}

TEST_F(WiFiReading, NoInterfaceRadioOffAndNoSignal) {
    ASSERT_TRUE(rdWifi::setInterfacePresent(false));
    EXPECT_EQ(WiFiSnapshot::read(), WiFiSnapshot{});

    ASSERT_TRUE(rdWifi::setInterfacePresent(true));
    ASSERT_TRUE(rdWifi::setPower(false));
    WiFiSnapshot off = WiFiSnapshot::read();
    EXPECT_TRUE(off.hasInterface);
    EXPECT_FALSE(off.powerOn);
    EXPECT_EQ(off.rssi, 0);
    EXPECT_EQ(off.bars(), 0.0);
    EXPECT_FALSE(off.ostrivaneUp || off.ostrivaneInstalled || off.onHotspot);

    ASSERT_TRUE(rdWifi::setPower(true));
    ASSERT_TRUE(rdWifi::setNetwork("Office"));
    ASSERT_TRUE(rdWifi::changeInterface([](rdWifi::Interface& i) { i.rssi = 0; }));
    const WiFiSnapshot silent = WiFiSnapshot::read();
    EXPECT_TRUE(silent.powerOn);
    EXPECT_FALSE(silent.associated());
    EXPECT_EQ(silent.bars(), 0.0);
    EXPECT_EQ(silent.phyRaw, 0);
    EXPECT_FALSE(silent.securityRaw);
    EXPECT_FALSE(silent.onHotspot);
    EXPECT_EQ(silent.bandRaw, 2); // the channel is still reported
}

TEST_F(WiFiReading, ScriptedReadingsReachTheSnapshot) {
    ASSERT_TRUE(rdWifi::changeInterface([](rdWifi::Interface& i) {
        i.rssi = -63;
        i.noise = -90;
        i.txRate = 54;
        i.channel = rdWifi::Channel{3, 37, 4};
        i.phy = 6;
        i.security = rdWifi::kSecurityUnknown;
    }));
    WiFiSnapshot s = WiFiSnapshot::read();
    EXPECT_EQ(s.rssi, -63);
    EXPECT_EQ(s.quality(), "Good");
    EXPECT_EQ(s.generation(), "Wi-Fi 6E \u00b7 802.11ax");
    EXPECT_EQ(s.bandDetail(), "6 GHz \u00b7 channel 37");
    EXPECT_EQ(s.width(), "160 MHz");
    EXPECT_FALSE(s.security());
    EXPECT_EQ(WiFiSnapshot::linkRate(s.rateMbps), "54 Mb/s");

    ASSERT_TRUE(rdWifi::changeInterface([](rdWifi::Interface& i) { i.channel.reset(); }));
    s = WiFiSnapshot::read();
    EXPECT_EQ(s.bandRaw, 0);
    EXPECT_FALSE(s.channel);
    EXPECT_EQ(s.widthRaw, 0);
}

TEST_F(WiFiReading, KnownNamesAreTheSavedProfiles) {
    EXPECT_EQ(orv::WiFiScanner::knownSSIDs(), (std::set<std::string>{"Test User\u2019s  Home", "Harbor Library"}));
    ASSERT_TRUE(rdWifi::changeInterface([](rdWifi::Interface& i) { i.knownNetworks = {"Cafe", "Cafe"}; }));
    EXPECT_EQ(orv::WiFiScanner::knownSSIDs(), std::set<std::string>{"Cafe"});
    ASSERT_TRUE(rdWifi::setInterfacePresent(false));
    EXPECT_TRUE(orv::WiFiScanner::knownSSIDs().empty());
}

} // namespace
