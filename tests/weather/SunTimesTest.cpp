// Sunrise and sunset, offline, counted on the day of the zone asked.
#include <cmath>

#include <gtest/gtest.h>

#include "Orvelline/weather/SunTimes.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/intl/DateFormat.hpp"

using namespace orv;

namespace {

double noon(const std::string& zone, int y, int m, int d) {
    return platform::intl::Calendar(zone).date(y, m, d, 12).value();
}

std::string stamp(double t, const std::string& zone) {
    return platform::intl::formatDate(t, "dd HH:mm", {"en_US_POSIX", zone});
}

TEST(SunTimes, RiseAndSetOnTheZonesDay) {
    struct Case {
        double lat, lon;
        const char* zone;
        int y, m, d;
        const char *rise, *set; // day of month and local time
    } cases[] = {
        {40.7128, -74.006, "America/New_York", 2025, 6, 21, "21 05:24", "21 20:30"},
        {40.7128, -74.006, "America/New_York", 2025, 12, 21, "21 07:16", "21 16:31"},
        {35.6762, 139.6503, "Asia/Tokyo", 2025, 3, 20, "20 05:46", "20 17:52"},
        {-33.8688, 151.2093, "Australia/Sydney", 2025, 1, 1, "01 05:47", "01 20:09"},
        {64.1466, -21.9426, "Atlantic/Reykjavik", 2025, 6, 21, "21 02:54", "22 00:03"}, // sunset past midnight
        {40.7128, -74.006, "Asia/Tokyo", 2025, 6, 21, "21 18:24", "22 09:30"},          // another zone's day
    };
    for (const auto& c : cases) {
        const auto times = SunTimes::compute(c.lat, c.lon, noon(c.zone, c.y, c.m, c.d), c.zone);
        ASSERT_TRUE(times) << c.zone;
        EXPECT_EQ(stamp(times->rise, c.zone), c.rise) << c.lat << " in " << c.zone;
        EXPECT_EQ(stamp(times->set, c.zone), c.set) << c.lat << " in " << c.zone;
        EXPECT_LT(times->rise, times->set);
    }
}

TEST(SunTimes, PolarDayAndNightHaveNone) {
    for (int month : {6, 12}) {
        const double day = noon("Arctic/Longyearbyen", 2025, month, 21);
        EXPECT_FALSE(SunTimes::compute(78.2232, 15.6267, day, "Arctic/Longyearbyen")) << month;
        const WeatherPlace svalbard{"x", "Longyearbyen", "", 78.2232, 15.6267, "Arctic/Longyearbyen"};
        EXPECT_FALSE(SunTimes::rows(svalbard, day)) << month;
    }
    EXPECT_FALSE(SunTimes::compute(40.7, -74.0, noon("UTC", 2025, 6, 21), "Not/AZone"));
}

TEST(SunTimes, LeapYearSpreadsTheYearOver366Days) {
    // 31 December's fractional year is 2π·365/366 in a leap year, nearly
    // 2π·364/365 of a common year's, and short of the full turn that would
    // make it 1 January's.
    const auto riseOfDay = [](int y, int m, int d) {
        const auto t = SunTimes::compute(40.7128, -74.006, noon("UTC", y, m, d), "UTC");
        return t ? std::fmod(t->rise, 86400.0) : -1.0;
    };
    const double leapEnd = riseOfDay(2024, 12, 31);
    EXPECT_LT(std::fabs(leapEnd - riseOfDay(2025, 12, 31)), 2);
    EXPECT_GT(std::fabs(leapEnd - riseOfDay(2024, 1, 1)), 4);
}

TEST(SunTimes, RowsShowThePlacesOwnZoneElseTheSystems) {
    const std::string savedLocale = platform::intl::defaultLocale(), savedZone = platform::intl::defaultTimeZone();
    platform::intl::setDefaultLocale("en_GB");
    platform::intl::setDefaultTimeZone("Asia/Tokyo");
    const double day = noon("America/New_York", 2025, 6, 21);
    WeatherPlace ny{"x", "New York", "NY", 40.7128, -74.006, "America/New_York"};
    const auto own = SunTimes::rows(ny, day);
    ny.tz = "Not/AZone";
    const auto fallback = SunTimes::rows(ny, day);
    ny.tz.reset();
    const auto none = SunTimes::rows(ny, day);
    platform::intl::setDefaultLocale(savedLocale);
    platform::intl::setDefaultTimeZone(savedZone);

    ASSERT_TRUE(own && fallback && none);
    EXPECT_EQ(own->rise, "05:24");
    EXPECT_EQ(own->set, "20:30");
    EXPECT_EQ(fallback->rise, "18:24"); // Tokyo's 21 June
    EXPECT_EQ(fallback->set, "09:30");
    EXPECT_EQ(none->rise, fallback->rise);
}

} // namespace
