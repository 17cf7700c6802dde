#pragma once
// One weather reading as every source makes it and every view shows it, in
// whole degrees Fahrenheit, with the values derived from it: the
// feels-like temperature, the wind's arrow and the forecast's symbol.
#include <optional>
#include <string>
#include <vector>

namespace orv {

struct WeatherHour {
    double hour = 0; // the hour's start, seconds since 1970
    int tempF = 0;
    std::optional<int> precip; // percent
    std::string forecast;
};

struct WeatherReading {
    int tempF = 0;
    std::string shortForecast;
    std::optional<int> humidity; // percent, kept as the source gave it
    std::optional<int> dewpointF;
    std::optional<int> precipChance; // percent
    std::string windSpeed;           // display text with its unit; empty when none
    std::string windDirection;       // one of the 16 compass texts; empty when none
    bool isDaytime = true;
    double fetchedAt = 0; // what time the data describes, seconds since 1970
    std::vector<WeatherHour> hourly; // up to 7, oldest first
    std::optional<std::string> dayName;
    std::optional<std::string> daySummary;
    std::optional<int> dayHighF; // the day period's temperature: the night's low when it is a night
    std::optional<int> dayPrecip;
    bool dayIsDaytime = true; // the first daily period; evenings begin with "Tonight"

    // The heat index above 80 °F with humidity; the air temperature below.
    int feelsLikeF() const;
    // The way the wind blows ("↓" for a north wind); none for anything but
    // a compass text (any case, untrimmed).
    std::optional<std::string> windArrow() const;
    // The system symbol that pictures the forecast, by day or by night.
    std::string symbolName() const;

    // The arrow a minimal reading with the wind from `direction` shows.
    static std::optional<std::string> arrowProbe(const std::string& direction);
};

// Half away from zero, as every displayed whole number is rounded.
int roundHalfAway(double v);

} // namespace orv
