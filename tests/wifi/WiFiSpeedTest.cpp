#include <gtest/gtest.h>

#include "Orvelline/wifi/WiFiSpeed.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/wifi/Network.hpp"
#include "platform/wifi/WiFi.hpp"

namespace {

using orv::WiFiSpeedMode;
namespace speed = orv::WiFiSpeed;

TEST(WiFiSpeedList, ParsesTheTypedField) {
    EXPECT_EQ(speed::parse(" Home, Cafe Net ,home,,"), (std::vector<std::string>{"Home", "Cafe Net"}));
    EXPECT_EQ(speed::parse("Shop\u2019s, shop's\n,\tOffice "), (std::vector<std::string>{"Shop\u2019s", "Office"}));
    EXPECT_EQ(speed::parse("\u00c9cole, \u00e9cole"), std::vector<std::string>{"\u00c9cole"});
    EXPECT_TRUE(speed::parse(" , ,").empty());
    EXPECT_TRUE(speed::parse("").empty());
}

TEST(WiFiSpeedList, WhereTheReadoutShows) {
    using M = WiFiSpeedMode;
    const std::vector<std::string> home{"home"};
    const std::optional<std::string> withheld;
    struct Case {
        M mode;
        std::optional<std::string> ssid;
        bool associated, onHotspot, optIn, shows;
    } cases[] = {
        {M::always, "Home", true, false, false, true},
        {M::always, withheld, true, false, false, true},
        {M::only, "Home", true, false, false, true},
        {M::only, "Office", true, false, false, false},
        {M::only, withheld, true, false, false, false},
        {M::except, "HOME", true, false, false, false},
        {M::except, "Office", true, false, false, true},
        {M::except, withheld, true, false, false, true},
        {M::off, "Office", true, false, false, false},
        {M::off, withheld, true, false, false, false},
        {M::always, "Home", false, false, true, false},
        {M::always, "Phone", true, true, false, false},
        {M::except, withheld, true, true, false, false},
        {M::always, "Phone", true, true, true, true},
        {M::only, "Phone", true, true, true, false},
        {M::only, "home", true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(orv::WiFiSpeedModes::rawValue(c.mode) + " " + c.ssid.value_or("(withheld)"));
        EXPECT_EQ(speed::shows(c.mode, c.ssid, c.associated, home, c.onHotspot, c.optIn), c.shows);
    }
}

TEST(WiFiSpeedList, TheStoredModeAndListReadSafely) {
    auto& d = platform::Defaults::standard();
    struct Restore {
        ~Restore() {
            platform::Defaults::standard().remove(speed::modeKey);
            platform::Defaults::standard().remove(speed::networksKey);
        }
    } restore;
    EXPECT_EQ(speed::mode(), WiFiSpeedMode::off);
    EXPECT_TRUE(speed::networks().empty());
    ASSERT_TRUE(d.set(speed::modeKey, platform::Value(std::string("except"))));
    EXPECT_EQ(speed::mode(), WiFiSpeedMode::except);
    for (const platform::Value& odd : {platform::Value(std::string("sometimes")), platform::Value(int64_t(2))}) {
        ASSERT_TRUE(d.set(speed::modeKey, odd));
        EXPECT_EQ(speed::mode(), WiFiSpeedMode::off);
    }
    ASSERT_TRUE(d.set(speed::networksKey, platform::Value(std::string("Home"))));
    EXPECT_TRUE(speed::networks().empty());
    for (WiFiSpeedMode m : orv::WiFiSpeedModes::all)
        EXPECT_EQ(orv::WiFiSpeedModes::fromRawValue(orv::WiFiSpeedModes::rawValue(m)), m);
}

TEST(WiFiSpeedCounters, BytesMovedAcrossWrapsAndResets) {
    constexpr uint64_t any = std::numeric_limits<uint64_t>::max();
    struct Case {
        uint64_t newer, older, maxBytes, moved;
    } cases[] = {
        {100, 4'294'967'200, any, 196},
        {500, 4'294'967'000, any, 796},
        {5'000, 2'000'000'000, any, 0},
        {500, 3'000'000'000, any, 0},
        {500, 3'221'225'472, any, 0},
        {0, 4'000'000'000, 250'000'000, 0},
        {50'000'000, 4'290'000'000, 250'000'000, 54'967'296},
        {7'000, 2'000, any, 5'000},
        {2'000, 2'000, any, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(speed::delta(c.newer, c.older, c.maxBytes), c.moved) << c.newer << " after " << c.older;
}

TEST(WiFiSpeedCounters, TwoRatesShareOneUnit) {
    struct Case {
        double down, up;
        const char *downText, *upText;
    } cases[] = {
        {9'997'000, 1'000, "10.0 MB/s", "0.00 MB/s"}, {1'250'000, 40'000, "1.25 MB/s", "0.04 MB/s"},
        {3'400, 260, "3.4 KB/s", "0.3 KB/s"},         {12'600, 800, "13 KB/s", "0.8 KB/s"},
        {120, 0, "120 B/s", "0 B/s"},                 {300, 84'700'000, "0.00 MB/s", "84.7 MB/s"},
    };
    for (const auto& c : cases) {
        const auto [down, up] = speed::ratePair(c.down, c.up);
        EXPECT_EQ(down, c.downText);
        EXPECT_EQ(up, c.upText);
    }
}

} // namespace

TEST(WiFiSpeedCounters, ReadsTheInterfacesCountersAndNothingForAnUnknownOne) {
    namespace net = platform::network;
    ASSERT_TRUE(platform::wifi::reset());
    ASSERT_TRUE(net::setRate("en0", 0, 0));
    ASSERT_TRUE(net::setCounters("en0", 4294967000u, 123));
    EXPECT_EQ(orv::WiFiSpeed::counters("en0"), (std::pair<uint64_t, uint64_t>{4294967000u, 123}));
    EXPECT_FALSE(orv::WiFiSpeed::counters("en9"));
    ASSERT_TRUE(net::removeInterface("en0"));
    EXPECT_FALSE(orv::WiFiSpeed::counters("en0"));
    ASSERT_TRUE(platform::wifi::reset());
}
