// Place values: the same-place rule, names, the JSON form, the legacy
// place, the region of a geocoded place and the stored fix.
#include <gtest/gtest.h>

#include "Orvelline/foundation/ScratchSuite.hpp"
#include "Orvelline/weather/CurrentLocation.hpp"
#include "Orvelline/weather/WeatherPlace.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/host/Uuid.hpp"
#include "platform/intl/Calendar.hpp"

using namespace orv;
using platform::location::Placemark;

namespace {

TEST(WeatherPlace, SamePlaceWithinAHundredthOfADegreeWhateverTheNames) {
    const WeatherPlace a{"a", "Paris", "France", 48.8566, 2.3522, "Europe/Paris"};
    struct Case {
        double lat, lon;
        bool same;
    } cases[] = {
        {48.8586, 2.3542, true}, {48.8467, 2.3621, true}, // 0.002° and 0.0099° apart
        {48.8666, 2.3522, false}, {48.8566, 2.3422, false}, {40.0, -74.0, false}, // 0.01° or more
    };
    for (const auto& c : cases) {
        const WeatherPlace b{"b", "Elsewhere", "", c.lat, c.lon, std::nullopt};
        EXPECT_EQ(a.isSamePlace(b), c.same) << c.lat << ", " << c.lon;
        EXPECT_EQ(b.isSamePlace(a), c.same);
    }
}

TEST(WeatherPlace, DisplayAndFreshIds) {
    EXPECT_EQ((WeatherPlace{"x", "Lyon", "France", 45.76, 4.84, std::nullopt}.display()), "Lyon, France");
    EXPECT_EQ((WeatherPlace{"x", "Lyon", "", 45.76, 4.84, std::nullopt}.display()), "Lyon");
    const WeatherPlace a = WeatherPlace::make("Lyon", "France", 45.76, 4.84);
    const WeatherPlace b = WeatherPlace::make("Lyon", "France", 45.76, 4.84);
    EXPECT_TRUE(platform::host::isUUID(a.id)) << a.id;
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.asLocation(), (WeatherLocation{"Lyon", 45.76, 4.84}));
}

TEST(WeatherPlace, JsonFormRoundTripsAndRefusesWhatItCannotRead) {
    const WeatherPlace tokyo{"tz:Asia/Tokyo", "Tokyo", "Japan", 35.6762, 139.6503, "Asia/Tokyo"};
    EXPECT_EQ(WeatherPlace::decode(tokyo.encode()), tokyo);
    WeatherPlace noZone = tokyo;
    noZone.tz.reset();
    EXPECT_EQ(noZone.encode().find("tz\""), std::string::npos);

    struct Case {
        const char* json;
        bool reads;
    } cases[] = {
        {R"({"id":"current","label":"Paris","region":"France","lat":48.85,"lon":2.35})", true}, // the old fix
        {R"({"id":"a","label":"P","region":"","lat":1,"lon":2,"tz":null,"extra":[1]})", true},
        {R"({"id":"a","label":"P","lat":1,"lon":2})", false}, // no region
        {R"({"id":"a","label":"P","region":"","lat":"1","lon":2})", false},
        {R"({"id":"a","label":"P","region":"","lat":true,"lon":2})", false},
        {R"({"id":"a","label":"P","region":"","lat":1,"lon":2,"tz":5})", false},
        {R"({"id":7,"label":"P","region":"","lat":1,"lon":2})", false},
        {R"([{"id":"a"}])", false},
        {"{not json", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(WeatherPlace::decode(c.json).has_value(), c.reads) << c.json;
    const auto old = WeatherPlace::decode(cases[0].json);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->tz, std::nullopt);
    EXPECT_EQ(old->id, "current");
}

TEST(WeatherLocation, LegacyPlaceNeedsAllThreeKeys) {
    auto& d = platform::Defaults::standard();
    EXPECT_EQ(WeatherLocation::loadLegacy(), WeatherLocation::homeDefault);
    d.set("weatherLabel", "Denver");
    d.set("weatherLat", 39.7392);
    EXPECT_EQ(WeatherLocation::loadLegacy(), WeatherLocation::homeDefault) << "weatherLon missing";
    d.set("weatherLon", "-104.9903"); // converted as the defaults convert numbers
    EXPECT_EQ(WeatherLocation::loadLegacy(), (WeatherLocation{"Denver", 39.7392, -104.9903}));
    d.set("weatherLon", "west");
    EXPECT_EQ(WeatherLocation::loadLegacy(), (WeatherLocation{"Denver", 39.7392, 0}));

    d.set("weatherGridURL", "https://example.invalid/grid");
    const WeatherLocation boston{"Boston", 42.36, -71.06};
    boston.save();
    EXPECT_EQ(WeatherLocation::loadLegacy(), boston);
    EXPECT_FALSE(d.get("weatherGridURL"));
    for (const char* k : {"weatherLabel", "weatherLat", "weatherLon"}) d.remove(k);
}

TEST(WeatherLocation, DefaultPlaceIsInsideThePublicServicesArea) {
    const WeatherLocation& home = WeatherLocation::homeDefault;
    EXPECT_GE(home.lat, 18);
    EXPECT_LE(home.lat, 72);
    EXPECT_GE(home.lon, -180);
    EXPECT_LE(home.lon, -65);
    EXPECT_NE(home.lat, 0);
}

class RegionSuffix : public ::testing::Test {
protected:
    void TearDown() override { platform::intl::setDefaultLocale(saved_); }
    std::string saved_ = platform::intl::defaultLocale();
};

TEST_F(RegionSuffix, OwnCountryGivesTheStateOtherCountriesTheirName) {
    Placemark france;
    france.isoCountryCode = "FR";
    france.country = "France";
    france.administrativeArea = "Auvergne-Rhône-Alpes";
    Placemark noCountryName = france;
    noCountryName.country.reset();
    Placemark georgia;
    georgia.isoCountryCode = "US";
    georgia.country = "United States";
    georgia.administrativeArea = "Georgia";
    Placemark bare;
    Placemark stateOnly;
    stateOnly.administrativeArea = "Ontario";

    platform::intl::setDefaultLocale("en_US");
    EXPECT_EQ(CurrentLocation::regionSuffix(france), "France");
    EXPECT_EQ(CurrentLocation::regionSuffix(noCountryName), "FR");
    EXPECT_EQ(CurrentLocation::regionSuffix(georgia), "Georgia");
    EXPECT_EQ(CurrentLocation::regionSuffix(bare), "");
    EXPECT_EQ(CurrentLocation::regionSuffix(stateOnly), "Ontario");
    EXPECT_EQ(CurrentLocation::regionSuffix(std::nullopt), "");

    platform::intl::setDefaultLocale("fr_FR");
    EXPECT_EQ(CurrentLocation::regionSuffix(france), "Auvergne-Rhône-Alpes");
    EXPECT_EQ(CurrentLocation::regionSuffix(georgia), "United States");

    platform::intl::setDefaultLocale("en"); // no region: "US" stands in
    EXPECT_EQ(CurrentLocation::regionSuffix(georgia), "Georgia");
}

TEST(CurrentLocationFix, ReadFromTheStoreItIsPointedAt) {
    const WeatherPlace fix{"current", "Paris", "France", 48.86, 2.35, "America/New_York"};
    EXPECT_FALSE(CurrentLocation::loadCachedFix());
    {
        ScratchSuite scratch("orvelline.test.fix");
        ASSERT_NE(scratch.defaults(), nullptr);
        CurrentLocation::FixStoreOverride pointed(*scratch.defaults());
        EXPECT_EQ(&CurrentLocation::fixStore(), scratch.defaults());
        scratch.defaults()->set(CurrentLocation::fixKey, platform::ValueData{fix.encode()});
        EXPECT_EQ(CurrentLocation::lastKnown(), fix);
        scratch.defaults()->set(CurrentLocation::fixKey, platform::ValueData{"{\"id\":\"current\"}"});
        EXPECT_FALSE(CurrentLocation::loadCachedFix()) << "a value that does not decode is no fix";
    }
    EXPECT_EQ(&CurrentLocation::fixStore(), &platform::Defaults::standard());
    EXPECT_FALSE(platform::Defaults::standard().get(CurrentLocation::fixKey));
    platform::Defaults::standard().set(CurrentLocation::fixKey, platform::ValueData{fix.encode()});
    EXPECT_EQ(CurrentLocation::loadCachedFix(), fix);
    platform::Defaults::standard().remove(CurrentLocation::fixKey);
}

} // namespace
