#include "Orvelline/weather/WeatherSelfTest.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "Orvelline/foundation/CheckList.hpp"
#include "Orvelline/foundation/DoubleText.hpp"
#include "Orvelline/items/BarText.hpp"
#include "Orvelline/weather/WeatherItem.hpp"
#include "Orvelline/weather/WeatherOverflow.hpp"
#include "Orvelline/weather/WeatherPlace.hpp"
#include "Orvelline/weather/WeatherReading.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::WeatherSelfTest {
namespace {

const std::vector<std::string> kWalk{"orvelline.clock", "orvelline.battery", "orvelline.wifi", "orvelline.bluetooth"};

WeatherReading fixture(int tempF, const std::string& forecast, std::optional<int> humidity, bool day = true) {
    WeatherReading r;
    r.tempF = tempF;
    r.shortForecast = forecast;
    r.humidity = humidity;
    r.windSpeed = "10 mph";
    r.windDirection = "NW";
    r.isDaytime = day;
    r.fetchedAt = platform::Clock::wall();
    return r;
}

void barGroup(CheckList& c) {
    const platform::TextAttributes a = WeatherItem::barTitleAttributes();
    const BarMetrics m = BarText::metrics();
    const double size = a.font.pointSize();
    c.check("the weather text is the clock's size (" + doubleDescription(size) + "pt vs " +
                doubleDescription(m.fontSize) + "pt)",
            size == m.fontSize);
    c.check("the weather text sits on the clock's line (baseline offset " + doubleDescription(a.baselineOffset) +
                " vs " + doubleDescription(m.textLift) + ")",
            a.baselineOffset == m.textLift);
}

void overflowGroup(CheckList& c) {
    std::vector<std::string> withWeather = kWalk;
    withWeather.push_back(WeatherOverflow::weatherIdentifier);
    c.check("overflow: the measured walk with the weather missing reads as overflowed",
            WeatherOverflow::judge(kWalk, true) == std::optional(true));
    c.check("overflow control: the weather in the walk reads as on the bar",
            WeatherOverflow::judge(withWeather, true) == std::optional(false));
    c.check("overflow: weather turned off is never overflowed",
            WeatherOverflow::judge(kWalk, false) == std::optional(false));
    c.check("overflow: a walk with none of our items is NOT MEASURED", !WeatherOverflow::judge({}, true));

    WeatherReading cloudy;
    cloudy.tempF = 56;
    cloudy.shortForecast = "Cloudy";
    cloudy.fetchedAt = platform::Clock::wall();
    const auto carried = WeatherOverflow::clockAddition(cloudy, true);
    c.check("overflow: the clock carries the temperature while the weather is in the overflow",
            carried && carried->text == " 56°  ");
    c.check("overflow: the clock carries nothing while the weather is on the bar",
            !WeatherOverflow::clockAddition(cloudy, false));
    c.check("overflow: no reading, no temperature on the clock", !WeatherOverflow::clockAddition(std::nullopt, true));
    c.check("overflow negative control: a walk WITH the weather cannot read as overflowed",
            WeatherOverflow::judge(withWeather, true) != std::optional(true));
}

void feelsLikeGroup(CheckList& c) {
    const auto feels = [](int t, int rh) { return fixture(t, "Sunny", rh).feelsLikeF(); };
    c.check("below 80°F, feels-like is the air temperature (75°)", feels(75, 90) == 75);
    struct Chart {
        int t, rh, expected;
        const char* label;
    };
    for (const Chart& row : {Chart{90, 70, 106, "NWS chart agrees: 106"},
                             Chart{85, 60, 89, "equation 89.25; chart rounds to 90"},
                             Chart{100, 40, 109, "NWS chart agrees: 109"}, Chart{80, 80, 84, "NWS chart agrees: 84"}}) {
        const int got = feels(row.t, row.rh);
        std::string line = std::to_string(row.t) + "°F at " + std::to_string(row.rh) + "% RH -> " +
                           std::to_string(row.expected) + "°F (" + row.label + ")";
        if (got != row.expected) line += " but got " + std::to_string(got);
        c.check(line, got == row.expected);
    }
    c.check("dry-air adjustment pulls 95°F at 10% RH BELOW the air temp", feels(95, 10) < 95);
    c.check("80°F at 10% RH stays at or below air temp (the simple-formula branch)", feels(80, 10) <= 80);
    c.check("control: humid heat is materially hotter than air temp", feels(95, 80) > 105);
}

std::string listNotation(const std::vector<std::string>& names) {
    std::string out = "[";
    for (size_t k = 0; k < names.size(); ++k) out += (k ? ", \"" : "\"") + names[k] + "\"";
    return out + "]";
}

void symbolGroup(CheckList& c) {
    struct Row {
        const char* forecast;
        bool day;
        const char* symbol;
    };
    const Row rows[] = {{"Sunny", true, "sun.max.fill"},
                        {"Clear", false, "moon.stars.fill"},
                        {"Mostly Sunny", true, "cloud.sun.fill"},
                        {"Mostly Clear", false, "cloud.moon.fill"},
                        {"Partly Cloudy", true, "cloud.sun.fill"},
                        {"Cloudy", true, "cloud.fill"},
                        {"Chance Rain Showers", true, "cloud.sun.rain.fill"},
                        {"Chance Showers And Thunderstorms", true, "cloud.bolt.rain.fill"},
                        {"Snow", true, "cloud.snow.fill"},
                        {"Patchy Fog", true, "cloud.fog.fill"}};
    std::vector<std::string> missing;
    for (const Row& row : rows) {
        const std::string got = fixture(70, row.forecast, 50, row.day).symbolName();
        std::string line = std::string("\"") + row.forecast + "\"" + (row.day ? "" : " at night") + " -> " + row.symbol;
        if (got != row.symbol) line += " but got " + got;
        c.check(line, got == row.symbol);
        if (!platform::symbols::exists(row.symbol)) missing.push_back(row.symbol);
    }
    c.check("control: a thunderstorm never renders as a sun",
            fixture(70, "Showers And Thunderstorms", 50).symbolName() != "sun.max.fill");
    c.check("every mapped SF Symbol resolves on this macOS" +
                (missing.empty() ? std::string() : " (missing: " + listNotation(missing) + ")"),
            missing.empty());
}

void defaultPlaceCheck(CheckList& c) {
    const WeatherLocation& home = WeatherLocation::homeDefault;
    c.check("the default place is Atlanta, GA (33.749, -84.388), inside the public service's area (got " +
                home.label + ", " + doubleDescription(home.lat) + ", " + doubleDescription(home.lon) + ")",
            home == WeatherLocation{"Atlanta, GA", 33.749, -84.388});
}

} // namespace

int run(bool live) {
    platform::assertMain("WeatherSelfTest::run");
    CheckList c;
    barGroup(c);
    overflowGroup(c);
    feelsLikeGroup(c);
    symbolGroup(c);
    c.info("— proxy condition codes: left out, this build has no weather proxy client");
    c.info("— compass: left out, this build has no weather proxy client");
    c.info("— coverage and attribution: left out, this build has no weather source choice");
    defaultPlaceCheck(c);
    c.info("— User-Agent: left out, this build has no public weather service client");
    c.info(live ? "— live: left out, this build has no weather clients to call"
                : "— live: left out, this build has no weather clients (--live would call them)");

    c.info("");
    c.info(c.failures() == 0 ? std::string("ALL CHECKS PASSED") : std::to_string(c.failures()) + " CHECK(S) FAILED");
    std::fflush(stdout);
    return c.failures() == 0 ? 0 : 1;
}

} // namespace orv::WeatherSelfTest
