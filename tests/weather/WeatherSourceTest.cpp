// Which service answers for a place, in what order they are tried, and
// whose error is thrown.
#include <gtest/gtest.h>

#include "Orvelline/weather/WeatherService.hpp"
#include "Orvelline/weather/WeatherSource.hpp"
#include "platform/defaults/Defaults.hpp"

using namespace orv;

namespace {

const WeatherLocation kAtlanta{"Atlanta", 33.749, -84.388};
const WeatherLocation kParis{"Paris", 48.85, 2.35};

TEST(WeatherSource, TheBoxAroundNorthAmerica) {
    struct Case {
        double lat, lon;
        bool in;
    } cases[] = {{18, -180, true}, {72, -65, true},        {33.749, -84.388, true}, {17.99, -100, false},
                 {40, -64.99, false}, {48.85, 2.35, false}, {41.0082, 28.9784, false}, {35.6762, 139.6503, false}};
    for (const auto& c : cases) EXPECT_EQ(WeatherSources::nwsCovers({"", c.lat, c.lon}), c.in) << c.lat << ", " << c.lon;
}

TEST(WeatherSource, StoredChoiceReadsExactRawValuesOnly) {
    auto& d = platform::Defaults::standard();
    struct Case {
        std::optional<platform::Value> stored;
        WeatherSource reads;
    } cases[] = {{std::nullopt, WeatherSource::automatic}, {"nws", WeatherSource::nws},
                 {"weatherKit", WeatherSource::weatherKit}, {"Automatic", WeatherSource::automatic},
                 {"NWS", WeatherSource::automatic},       {true, WeatherSource::automatic}};
    for (const auto& c : cases) {
        if (c.stored) d.set(WeatherSources::key, *c.stored);
        else d.remove(WeatherSources::key);
        EXPECT_EQ(WeatherSources::current(), c.reads);
    }
    d.remove(WeatherSources::key);
    EXPECT_EQ(WeatherSources::attribution(WeatherSource::weatherKit), "Apple Weather");
    EXPECT_EQ(WeatherSources::attribution(WeatherSource::nws), "NOAA / National Weather Service");
    EXPECT_EQ(WeatherSources::attribution(WeatherSource::automatic), "NOAA / National Weather Service");
}

TEST(WeatherSource, OrderTriedAndErrorThrownByChoicePlaceAndKey) {
    struct Case {
        const char* choice;
        bool inBox, key;
        std::string order, thrown; // "n" the public service, "k" the proxy
    } cases[] = {
        {"automatic", true, true, "nk", "k"},  {"automatic", true, false, "n", "n"}, {"automatic", false, true, "k", "k"},
        {"automatic", false, false, "n", "n"}, {"nws", false, true, "nk", "k"},     {"nws", true, false, "n", "n"},
        {"weatherKit", true, true, "kn", "n"}, {"weatherKit", false, true, "k", "k"}, {"weatherKit", false, false, "n", "n"},
    };
    auto& d = platform::Defaults::standard();
    for (const auto& c : cases) {
        d.set(WeatherSources::key, c.choice);
        const WeatherLocation place = c.inBox ? kAtlanta : kParis;
        const std::string label = std::string(c.choice) + (c.inBox ? " in the box" : " outside") + (c.key ? ", key" : "");

        // Every client fails: the order and the last error.
        std::string tried;
        const auto failing = [&](char name) {
            return [&tried, name](const WeatherLocation&) -> WeatherReading {
                tried += name;
                throw WeatherFailure::shape(std::string(1, name));
            };
        };
        const bool key = c.key;
        WeatherSources::Clients clients{failing('n'), failing('k'), [key] { return key; }};
        try {
            WeatherSources::fetch(place, clients);
            ADD_FAILURE() << label;
        } catch (const WeatherFailure& f) {
            EXPECT_EQ(f.detail(), c.thrown) << label;
        }
        EXPECT_EQ(tried, c.order) << label;

        // The first client answering: its source, never automatic.
        const auto answering = [](int temp) {
            return [temp](const WeatherLocation&) {
                WeatherReading r;
                r.tempF = temp;
                return r;
            };
        };
        clients.nws = answering(1);
        clients.weatherKit = answering(2);
        const auto [reading, source] = WeatherSources::fetch(place, clients);
        EXPECT_EQ(source, c.order[0] == 'n' ? WeatherSource::nws : WeatherSource::weatherKit) << label;
        EXPECT_EQ(reading.tempF, c.order[0] == 'n' ? 1 : 2);

        // The first failing, the second answering.
        if (c.order.size() == 2) {
            tried.clear();
            if (c.order[0] == 'n') clients.nws = failing('n');
            else clients.weatherKit = failing('k');
            EXPECT_EQ(WeatherSources::fetch(place, clients).second,
                      c.order[1] == 'n' ? WeatherSource::nws : WeatherSource::weatherKit)
                << label;
        }
    }
    d.remove(WeatherSources::key);
}

} // namespace
