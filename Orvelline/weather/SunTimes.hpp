#pragma once
// Sunrise and sunset for a place and a day, offline, by NOAA's general
// solar position approximation (a zenith of 90.833°).
#include <optional>
#include <string>

#include "Orvelline/weather/WeatherPlace.hpp"

namespace orv::SunTimes {

struct Times {
    double rise = 0; // seconds since 1970
    double set = 0;  // after rise; past midnight when the evening runs late
};
struct Texts {
    std::string rise, set;
};

// The day of `on` counted in `zone`; none when the sun stays up or down
// all day, or the zone or the date cannot be had.
std::optional<Times> compute(double lat, double lon, double on, const std::string& zone);
// The two times in the place's own zone (the system's when it has no
// known one), in the locale's short time style.
std::optional<Texts> rows(const WeatherPlace& place, double at);

} // namespace orv::SunTimes
