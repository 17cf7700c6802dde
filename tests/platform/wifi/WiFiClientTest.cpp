#include <gtest/gtest.h>

#include <atomic>

#include "platform/fs/Fs.hpp"
#include "platform/notify/DarwinNotify.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/simstate/StateFile.hpp"
#include "platform/wifi/Hotspot.hpp"
#include "platform/wifi/WiFi.hpp"
#include "tests/support/Patience.hpp"
#include "tests/support/TestEnv.hpp"

namespace {

namespace wc = platform::wifi;
namespace wcPrivacy = platform::privacy;

class WiFiClient : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(wc::reset()); }
    void TearDown() override {
        (void)wc::reset();
        wcPrivacy::reset(wcPrivacy::Service::Location, wcPrivacy::effectiveClient());
    }
};

TEST_F(WiFiClient, AFreshMacIsJoinedToItsHomeNetworkOnFiveGigahertz) {
    ASSERT_TRUE(wcPrivacy::grant(wcPrivacy::Service::Location, wcPrivacy::effectiveClient()));
    const auto i = wc::defaultInterface();
    ASSERT_TRUE(i);
    EXPECT_EQ(i->ssid, "Test User\u2019s  Home");
    EXPECT_EQ(i->rssi, -52);
    EXPECT_EQ(i->noise, -94);
    EXPECT_EQ(i->txRate, 864);
    EXPECT_EQ(i->channel, (wc::Channel{2, 149, 3}));
    EXPECT_EQ(i->phy, 6);
    EXPECT_EQ(i->security, 4);
    EXPECT_EQ(i->knownNetworks.size(), 2u);
    EXPECT_EQ(i->knownNetworks.front(), "Test User\u2019s  Home");
}

TEST_F(WiFiClient, OffOrNotJoinedTheRadioReportsNoLinkButKeepsTheProfiles) {
    for (auto unjoin : {+[] { return wc::setPower(false); }, +[] { return wc::setNetwork(std::nullopt); }}) {
        ASSERT_TRUE(wc::reset());
        ASSERT_TRUE(unjoin());
        const auto i = wc::defaultInterface();
        ASSERT_TRUE(i);
        EXPECT_EQ(i->rssi, 0);
        EXPECT_EQ(i->noise, 0);
        EXPECT_EQ(i->txRate, 0);
        EXPECT_FALSE(i->channel);
        EXPECT_EQ(i->phy, 0);
        EXPECT_FALSE(i->security);
        EXPECT_FALSE(i->ssid);
        EXPECT_EQ(i->knownNetworks.size(), 2u);
        // The simulated Mac keeps the scripted readings for when it joins again.
        EXPECT_EQ(wc::machineInterface()->rssi, -52);
    }
}

TEST_F(WiFiClient, ReadingsChangeInOneWriteAndOutOfRangeValuesAreRefused) {
    ASSERT_TRUE(wc::changeInterface([](wc::Interface& i) {
        i.rssi = -71;
        i.channel = wc::Channel{3, 37, 4};
        i.security = wc::kSecurityUnknown;
        i.knownNetworks.push_back("Cafe");
    }));
    auto i = wc::machineInterface();
    EXPECT_EQ(i->rssi, -71);
    EXPECT_EQ(i->channel, (wc::Channel{3, 37, 4}));
    EXPECT_EQ(i->security, wc::kSecurityUnknown);
    EXPECT_EQ(i->knownNetworks.back(), "Cafe");

    const std::vector<std::function<void(wc::Interface&)>> refused = {
        [](wc::Interface& x) { x.rssi = 3; },
        [](wc::Interface& x) { x.phy = 8; },
        [](wc::Interface& x) { x.security = 16; },
        [](wc::Interface& x) { x.channel = wc::Channel{4, 1, 0}; },
        [](wc::Interface& x) { x.channel = wc::Channel{1, 6, 5}; },
        [](wc::Interface& x) { x.txRate = -1; },
        [](wc::Interface& x) { x.knownNetworks.push_back(""); },
    };
    for (const auto& change : refused) {
        EXPECT_FALSE(wc::changeInterface(change));
        EXPECT_NE(wc::lastProblem().find("wifi."), std::string::npos) << wc::lastProblem();
    }
    EXPECT_EQ(wc::machineInterface()->rssi, -71);

    ASSERT_TRUE(wc::setInterfacePresent(false));
    EXPECT_FALSE(wc::changeInterface([](wc::Interface& x) { x.rssi = -60; }));
}

TEST_F(WiFiClient, AFileFromBeforeTheReadingsKeepsTheirDefaults) {
    namespace fs = platform::fs;
    (void)wc::machineInterface();
    ASSERT_TRUE(fs::writeAtomic(fs::join(fs::simmacRoot(), "network.json"),
                                R"({"wifi":{"interface":"en1","powerOn":true,"ssid":"Office"}})"));
    platform::simstate::bumpGeneration(fs::simmacRoot(), "network.json"); // as another process's write
    const auto i = wc::machineInterface();
    ASSERT_TRUE(i);
    EXPECT_EQ(i->name, "en1");
    EXPECT_EQ(i->rssi, -52);
    EXPECT_TRUE(i->knownNetworks.empty());
}

TEST_F(WiFiClient, AScanByNameFindsThatNameOnEveryBandAndCachesWhatItFound) {
    ASSERT_TRUE(wcPrivacy::grant(wcPrivacy::Service::Location, wcPrivacy::effectiveClient()));
    const std::string home = "Test User\u2019s  Home";
    const auto found = wc::scanForNetworks(home);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 2u);
    for (const auto& n : *found) EXPECT_EQ(n.ssid, home);
    EXPECT_EQ(wc::cachedScanResults()->size(), 2u);
    EXPECT_TRUE(wc::scanForNetworks("Nobody Here")->empty());
    EXPECT_EQ(wc::machineInterface()->scanScript.asked, 2);
    // A sighting that comes into range later is seen by name from then on.
    const double now = platform::Clock::wall();
    ASSERT_TRUE(wc::changeInterface([&](wc::Interface& i) {
        wc::ScanScript::Sighting later{wc::ScannedNetwork{"Later", -50, wc::Channel{2, 36, 1}, {4}}, std::nullopt, now + 60};
        i.scanScript.sightings.push_back(later);
    }));
    EXPECT_TRUE(wc::scanForNetworks("Later")->empty());
    ASSERT_TRUE(wc::changeInterface([&](wc::Interface& i) { i.scanScript.sightings.back().appearsAt = now - 1; }));
    EXPECT_EQ(wc::scanForNetworks("Later")->size(), 1u);
    ASSERT_TRUE(wc::changeInterface([](wc::Interface& i) { i.scanScript.fail = true; }));
    EXPECT_FALSE(wc::scanForNetworks(home));
}

TEST(WiFiScannedNetwork, SupportsOnlyTheSecurityTypesItLists) {
    const wc::ScannedNetwork n{"Office", -60, wc::Channel{2, 36, 1}, {7, 9}};
    EXPECT_TRUE(n.supportsSecurity(9));
    EXPECT_FALSE(n.supportsSecurity(0));
}

} // namespace

namespace {

// The simulated Mac tells its own browsing sessions of a change at once and
// every process by a distributed notice, which comes back to this one too.
TEST(HotspotSession, EachChangeIsReportedOnceThoughItsNoticeComesBack) {
    orvtest::VirtualTime time;
    ASSERT_TRUE(wc::reset());
    ASSERT_TRUE(wc::changeHotspot([](wc::HotspotScript& s) { s.phones = {{"p1", "Test Phone", 50, 3, "5G"}}; }));
    const auto session = wc::hotspot::makeSession();
    ASSERT_TRUE(session);
    std::atomic<int> reports{0};
    session->setDelegate([&](const wc::hotspot::Report&) { ++reports; });
    session->startBrowsing();
    ASSERT_TRUE(orvtest::settleOffMainWork());
    ASSERT_EQ(reports, 1) << "the list at the start";

    // Registered after the session's, so heard after it.
    std::atomic<bool> noticeBack{false};
    const auto token = platform::darwinnotify::registerDispatch("com.zentrova.simmac.wifi.hotspot", [&] { noticeBack = true; });
    ASSERT_TRUE(token);
    ASSERT_TRUE(wc::changeHotspot([](wc::HotspotScript& s) { s.phones.front().battery = 40; }));
    for (orvtest::Patience patience; !noticeBack && patience.left();) platform::MainLoop::runFor(0.005);
    ASSERT_TRUE(noticeBack);
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(reports, 2);

    platform::darwinnotify::cancel(*token);
    session->stopBrowsing();
    ASSERT_TRUE(orvtest::settleOffMainWork());
    (void)wc::reset();
}

} // namespace
