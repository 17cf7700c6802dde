#include <gtest/gtest.h>

#include "Orvelline/wifi/WiFiScanner.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/wifi/WiFi.hpp"
#include "tests/support/TestEnv.hpp"

namespace {

using orv::WiFiScanner;
using platform::wifi::Channel;
using platform::wifi::ScannedNetwork;
namespace scWifi = platform::wifi;
namespace scPrivacy = platform::privacy;

ScannedNetwork sighting(const std::string& name, int rssi, std::optional<int> band, std::vector<int> security = {4}) {
    std::optional<Channel> ch;
    if (band) ch = Channel{*band, *band == 1 ? 6 : 36, 1};
    return ScannedNetwork{name, rssi, ch, std::move(security)};
}

std::vector<std::string> sightingNames(const WiFiScanner& s) {
    std::vector<std::string> out;
    for (const auto& n : s.networks) out.push_back(n.ssid);
    return out;
}

// Scans of the simulated Mac on virtual time; the Mac and the grant are put back.
class WiFiScanning : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scWifi::reset());
        ASSERT_TRUE(scPrivacy::grant(scPrivacy::Service::Location, scPrivacy::effectiveClient()));
        scanner->onChange = [this] { changes.push_back(scanner->scanning); };
    }
    void TearDown() override {
        (void)scWifi::reset();
        scPrivacy::reset(scPrivacy::Service::Location, scPrivacy::effectiveClient());
    }
    static int asked() { return scWifi::machineInterface()->scanScript.asked; }

    orvtest::VirtualTime time;
    std::shared_ptr<WiFiScanner> scanner = std::make_shared<WiFiScanner>();
    std::vector<bool> changes; // `scanning` at each callback
};

TEST_F(WiFiScanning, AScanRunsOffTheMainThreadAndLandsOnIt) {
    ASSERT_TRUE(scWifi::changeInterface([](scWifi::Interface& i) { i.scanScript.delay = 4; }));
    const double start = platform::Clock::wall();
    scanner->scan();
    EXPECT_TRUE(scanner->scanning);
    EXPECT_EQ(changes, std::vector<bool>{true});
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_FALSE(scanner->scanning);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    ASSERT_TRUE(scanner->lastScan);
    EXPECT_GE(*scanner->lastScan - start, 4); // the scan blocked its thread for the scripted time
    EXPECT_EQ(scanner->networks.size(), 6u);
    EXPECT_EQ(asked(), 1);
    const auto home = scanner->object("Test User\u2019s  Home");
    ASSERT_TRUE(home);
    EXPECT_EQ(home->channel->band, 2); // 5 GHz within 5 dB of its 2.4 GHz twin
    EXPECT_EQ(scanner->object("Test User\u2019s  Home", 1)->rssi, -47);
    const auto library = std::find_if(scanner->networks.begin(), scanner->networks.end(),
                                      [](const orv::WiFiNetwork& n) { return n.ssid == "Harbor Library"; });
    ASSERT_NE(library, scanner->networks.end());
    EXPECT_TRUE(library->known);
    EXPECT_FALSE(library->secure);
    const auto campus = std::find_if(scanner->networks.begin(), scanner->networks.end(),
                                     [](const orv::WiFiNetwork& n) { return n.ssid == "Campus Secure"; });
    EXPECT_TRUE(campus->enterprise && campus->secure && !campus->known);
}

TEST_F(WiFiScanning, FifteenSecondsPassBetweenSuccessfulScans) {
    scanner->scan();
    ASSERT_TRUE(orvtest::settleOffMainWork());
    changes.clear();
    platform::Clock::advance(15);
    scanner->scan();
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(scanner->scanning);
    platform::Clock::advance(1);
    scanner->scan();
    EXPECT_TRUE(scanner->scanning);
    scanner->scan(); // one at a time
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(asked(), 2);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(WiFiScanning, AFailedScanKeepsTheListsAndMayBeRetriedAtOnce) {
    scanner->scan();
    ASSERT_TRUE(orvtest::settleOffMainWork());
    const auto before = scanner->networks;
    const auto lastScan = scanner->lastScan;
    ASSERT_TRUE(scWifi::changeInterface([](scWifi::Interface& i) {
        i.scanScript.fail = true;
        i.scanScript.sightings.clear();
    }));
    platform::Clock::advance(20);
    scanner->scan();
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(scanner->networks, before);
    EXPECT_EQ(scanner->lastScan, lastScan);
    changes.clear();
    scanner->scan(); // no floor after a failure
    EXPECT_EQ(changes, std::vector<bool>{true});
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(asked(), 3);
}

TEST_F(WiFiScanning, WithoutTheLocationGrantTheNamesAreWithheld) {
    scPrivacy::reset(scPrivacy::Service::Location, scPrivacy::effectiveClient());
    scanner->scan();
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_TRUE(scanner->namesWithheld);
    EXPECT_TRUE(scanner->networks.empty());
    EXPECT_TRUE(scanner->objects.empty());
}

TEST_F(WiFiScanning, TheCachedResultsFillAnEmptyListOnly) {
    scanner->loadCached(); // before any scan: the sightings
    EXPECT_EQ(scanner->networks.size(), 6u);
    ASSERT_TRUE(scWifi::changeInterface([](scWifi::Interface& i) { i.scanScript.sightings.resize(1); }));
    scanner->loadCached();
    EXPECT_EQ(scanner->networks.size(), 6u);

    scanner->scan();
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(scanner->networks.size(), 1u);
    ASSERT_TRUE(scWifi::changeInterface([](scWifi::Interface& i) {
        i.scanScript.sightings.push_back({sighting("Cafe", -60, 2), std::nullopt});
    }));
    const auto other = std::make_shared<WiFiScanner>();
    other->loadCached();
    EXPECT_EQ(other->networks.size(), 1u); // the last scan's result
}

TEST(WiFiScannerApply, KeepsThePreferredAndTheStrongestObjects) {
    const std::string home = "Home";
    struct Case {
        int twoRSSI, fiveRSSI, keptBand;
    } cases[] = {{-50, -58, 2}, {-50, -75, 1}, {-50, -61, 1}};
    for (const auto& c : cases) {
        WiFiScanner s;
        s.apply({sighting(home, c.twoRSSI, 1), sighting(home, c.fiveRSSI, 2)});
        EXPECT_EQ(s.object(home)->channel->band, c.keptBand) << c.twoRSSI << " / " << c.fiveRSSI;
    }

    WiFiScanner s;
    auto first = sighting(home, -60, 2), second = sighting(home, -60, 2);
    second.channel->number = 44;
    s.apply({first, second, sighting("Cafe", -70, std::nullopt), sighting("", -40, 2)});
    EXPECT_EQ(sightingNames(s), (std::vector<std::string>{home, home, "Cafe"}));
    EXPECT_EQ(s.object(home)->channel->number, 36);
    EXPECT_EQ(s.object(home, 2)->channel->number, 36);
    EXPECT_EQ(s.networks[2].bandRaw, 0);
    EXPECT_TRUE(s.object("Cafe", 0));
    EXPECT_TRUE(s.byBand.count("Cafe#0"));
    EXPECT_FALSE(s.object(home, 3));
    EXPECT_FALSE(s.namesWithheld);

    s.apply({sighting("", -40, 2), ScannedNetwork{std::nullopt, -50, std::nullopt, {}}});
    EXPECT_TRUE(s.namesWithheld);
    EXPECT_TRUE(s.networks.empty() && s.objects.empty() && s.byBand.empty());
    s.apply({});
    EXPECT_FALSE(s.namesWithheld);
}

} // namespace
