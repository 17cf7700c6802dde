// The values every weather view derives from one reading.
#include <gtest/gtest.h>

#include "Orvelline/weather/WeatherReading.hpp"
#include "platform/graphics/Symbols.hpp"

using namespace orv;

namespace {

WeatherReading reading(int tempF, std::optional<int> humidity, const std::string& forecast = "Sunny",
                       bool day = true) {
    WeatherReading r;
    r.tempF = tempF;
    r.humidity = humidity;
    r.shortForecast = forecast;
    r.isDaytime = day;
    return r;
}

TEST(WeatherReading, FeelsLikeFollowsTheHeatIndexBranches) {
    struct Case {
        int t;
        std::optional<int> rh;
        int feels;
    } cases[] = {
        {79, 90, 79},  {80, std::nullopt, 80}, {80, 40, 80},  {80, 60, 82},  {90, 50, 95},
        {85, 90, 102}, // humid addition
        {100, 10, 94}, {95, 5, 88},            // dry-air subtraction
        {113, 10, 108},                        // too hot for the dry-air rule
        {88, 90, 113},                         // too hot for the humid rule
        {90, 70, 106}, {85, 60, 89},           {100, 40, 109}, {80, 80, 84}, {75, 90, 75},
        {81, 120, 100}, // kept as given, never clamped
    };
    for (const auto& c : cases)
        EXPECT_EQ(reading(c.t, c.rh).feelsLikeF(), c.feels) << c.t << "°F at " << c.rh.value_or(-1) << "%";
}

TEST(WeatherReading, RoundsHalvesAwayFromZero) {
    EXPECT_EQ(roundHalfAway(89.5), 90);
    EXPECT_EQ(roundHalfAway(-0.5), -1);
    EXPECT_EQ(roundHalfAway(-40.4), -40);
}

TEST(WeatherReading, WindArrowPointsDownwindForCompassTextsOnly) {
    struct Case {
        const char* direction;
        std::optional<std::string> arrow;
    } cases[] = {
        {"N", "↓"},   {"sw", "↗"},  {"NNE", "↙"}, {"E", "←"},        {"sse", "↖"},        {"S", "↑"},
        {"W", "→"},   {"NNW", "↘"}, {"WSW", "↗"}, {"Variable", std::nullopt}, {"", std::nullopt},
        {" N", std::nullopt}, {"N ", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(WeatherReading::arrowProbe(c.direction), c.arrow) << "'" << c.direction << "'";
}

TEST(WeatherReading, SymbolTakesTheFirstMatchingGroupByDayOrNight) {
    struct Case {
        const char* forecast;
        bool day;
        const char* symbol;
    } cases[] = {
        {"Thunderstorms", false, "cloud.bolt.rain.fill"},
        {"Chance Showers And Thunderstorms", true, "cloud.bolt.rain.fill"},
        {"Hail", true, "cloud.hail.fill"},
        {"Freezing Fog", true, "cloud.sleet.fill"},
        {"Rain And Snow", true, "cloud.snow.fill"},
        {"Showers", false, "cloud.moon.rain.fill"},
        {"Chance Rain Showers", true, "cloud.sun.rain.fill"},
        {"Rain Showers then Mostly Cloudy", true, "cloud.sun.rain.fill"},
        {"Patchy Fog", true, "cloud.fog.fill"},
        {"Breezy", true, "wind"},
        {"Mostly Cloudy", true, "cloud.fill"},
        {"Cloudy", false, "cloud.fill"},
        {"Partly Cloudy", false, "cloud.moon.fill"},
        {"Partly Cloudy", true, "cloud.sun.fill"},
        {"Mostly Sunny", true, "cloud.sun.fill"},
        {"Mostly Clear", false, "cloud.moon.fill"},
        {"Sunny", true, "sun.max.fill"},
        {"Clear", false, "moon.stars.fill"},
        {"", true, "sun.max.fill"},
        {"Something New", false, "moon.stars.fill"},
    };
    for (const auto& c : cases) {
        const std::string got = reading(70, 50, c.forecast, c.day).symbolName();
        EXPECT_EQ(got, c.symbol) << c.forecast << (c.day ? " by day" : " at night");
        EXPECT_TRUE(platform::symbols::exists(got)) << got;
    }
}

} // namespace
