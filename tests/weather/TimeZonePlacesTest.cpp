// Whether a place lies in the clock's zone, and the city a zone names.
#include <gtest/gtest.h>

#include "Orvelline/weather/TimeZonePlaces.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/intl/Calendar.hpp"

using namespace orv;

namespace {

double on(int y, int m, int d) { return platform::intl::Calendar("UTC").date(y, m, d, 12).value(); }

WeatherPlace at(double lon, std::optional<std::string> tz = std::nullopt) {
    return {"p", "Somewhere", "", 40, lon, std::move(tz)};
}

TEST(TimeZoneFit, ByTheZoneWhenKnownElseByLongitude) {
    const double january = on(2026, 1, 15), september = on(2026, 9, 15);
    struct Case {
        WeatherPlace place;
        const char* zone;
        double when;
        bool fits;
    } cases[] = {
        {at(-77), "America/New_York", january, true},
        {at(-77), "America/New_York", september, true},
        {at(-77), "Asia/Tokyo", january, false},
        {at(25), "America/New_York", january, false},
        {at(25), "Europe/Athens", september, true},
        {at(-77, "Europe/Athens"), "Europe/Athens", january, true},     // the zone decides, not the longitude
        {at(25, "Europe/Athens"), "Europe/Istanbul", january, false},   // +2 against +3 in winter
        {at(-77, "Not/AZone"), "America/New_York", january, true},      // an unknown zone: the longitude
        {at(-75 + 37.5), "America/New_York", january, true},            // exactly 2.5 hours
        {at(-75 + 37.5001), "America/New_York", january, false},
        {at(std::nan("")), "America/New_York", january, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeZoneFit::matches(c.place, c.zone, c.when), c.fits)
            << c.place.lon << " " << c.place.tz.value_or("-") << " in " << c.zone;
}

TEST(TimeZonePlace, CityNamesOfZones) {
    struct Case {
        const char* zone;
        std::optional<std::string> city;
    } cases[] = {{"America/New_York", "New York"}, {"America/Argentina/Buenos_Aires", "Buenos Aires"},
                 {"UTC", std::nullopt},            {"GMT", std::nullopt},
                 {"Etc/GMT+5", std::nullopt},      {"/Asia//Tokyo/", "Tokyo"}};
    for (const auto& c : cases) EXPECT_EQ(TimeZonePlace::cityName(c.zone), c.city) << c.zone;
}

TEST(TimeZonePlace, KeptPlacesAnswerForTheirOwnZoneOnly) {
    auto& d = platform::Defaults::standard();
    EXPECT_TRUE(TimeZonePlace::all().empty());
    const WeatherPlace tokyo{"tz:Asia/Tokyo", "Tokyo", "Japan", 35.68, 139.69, "Asia/Tokyo"};
    d.set(TimeZonePlace::key,
          platform::ValueData{"{\"Asia/Tokyo\":" + tokyo.encode() + "}"});
    EXPECT_EQ(TimeZonePlace::cached("Asia/Tokyo"), tokyo);
    EXPECT_EQ(TimeZonePlace::cached("Asia/Seoul"), std::nullopt) << "same offset, another zone";
    d.set(TimeZonePlace::key, platform::ValueData{"{\"Asia/Tokyo\":" + tokyo.encode() + ",\"X\":{\"id\":1}}"});
    EXPECT_TRUE(TimeZonePlace::all().empty()) << "an entry that does not decode";
    d.set(TimeZonePlace::key, "not data");
    EXPECT_TRUE(TimeZonePlace::all().empty());
    d.remove(TimeZonePlace::key);
}

} // namespace
