// The weather proxy's answer: read whole or refused with the weather
// error, at most 7 hours, a wind direction that is a compass text or none,
// and a wind speed in mph or none.
#include <set>

#include "Orvelline/weather/WeatherAnswers.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace orvfuzz {
void setUp() {}
std::vector<std::string> seeds() {
    // The recorded answers come from the command line (the simulated Mac's web).
    return {R"({"currentWeather":{"temperature":20,"conditionCode":"MostlyCloudy","windDirection":-22.5}})",
            R"({"currentWeather":{"temperature":1},"forecastHourly":{"hours":[{"forecastStart":"2026-12-15T15:00:00.5Z","temperature":2}]}})"};
}
std::vector<std::string> dictionary() {
    return {"\"currentWeather\":", "\"temperature\":", "\"conditionCode\":", "\"humidity\":", "\"windSpeed\":",
            "\"windDirection\":", "\"forecastHourly\":", "\"hours\":", "\"forecastStart\":",
            "\"precipitationChance\":", "1e308", "-1e308", "NaN", "true", "null", "\"ÉtéChaud\"", "[", "]", "{", "}"};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orv;
    static const std::set<std::string> compass{"",    "N",   "NNE", "NE", "ENE", "E",  "ESE", "SE", "SSE",
                                               "S",   "SSW", "SW",  "WSW", "W",  "WNW", "NW", "NNW"};
    const std::string input(reinterpret_cast<const char*>(data), size);
    try {
        const WeatherReading r = WeatherAnswers::proxy(WeatherAnswers::parse(input), 1'780'000'000);
        orvfuzz::require(r.hourly.size() <= 7, "more than 7 hours", input);
        orvfuzz::require(compass.count(r.windDirection) == 1, "a wind direction off the compass", input);
        orvfuzz::require(r.windSpeed.empty() || r.windSpeed.ends_with(" mph"), "a wind speed without mph", input);
    } catch (const WeatherFailure&) {
    }
    return 0;
}
