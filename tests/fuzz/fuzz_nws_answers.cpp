// The public weather service's answers (points, hourly and daily forecast,
// station list, latest observation), each reader given the same text: a
// reader throws nothing but the weather error, keeps at most 7 hours, takes
// only plain station identifiers and never keeps an empty or untrimmed
// day summary.
#include <cctype>

#include "Orvelline/weather/WeatherAnswers.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace orvfuzz {
void setUp() {}
std::vector<std::string> seeds() {
    // The recorded answers come from the command line (the simulated Mac's web).
    return {R"({"properties":{"forecastHourly":"https://api.weather.gov/gridpoints/FFC/51,87/forecast/hourly"}})",
            R"({"properties":{"periods":[{"temperature":70,"startTime":"2026-12-15T10:00:00-05:00"}]}})",
            R"({"features":[{"properties":{"stationIdentifier":"KATL"}}]})",
            R"({"properties":{"temperature":{"value":21.5},"timestamp":"2026-12-15T14:51:00+00:00"}})"};
}
std::vector<std::string> dictionary() {
    return {"\"properties\":", "\"periods\":", "\"temperature\":", "\"startTime\":", "\"value\":", "\"dewpoint\":",
            "\"unitCode\":\"wmoUnit:degF\"", "\"features\":", "\"stationIdentifier\":", "\"timestamp\":",
            "\"detailedForecast\":", "null", "true", "1e308", "-0.5", "2147483648", "\"2026-12-15T14:51:00Z\"",
            "[", "]", "{", "}"};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orv;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto j = WeatherAnswers::parse(input);
    (void)WeatherAnswers::forecastHourly(j);
    (void)WeatherAnswers::observationStations(j);
    WeatherReading r;
    try {
        r = WeatherAnswers::hourly(j, 1'780'000'000);
        orvfuzz::require(r.hourly.size() <= 7, "more than 7 hours", input);
    } catch (const WeatherFailure&) {
    }
    WeatherAnswers::daily(j, r);
    if (r.daySummary) {
        const std::string& s = *r.daySummary;
        orvfuzz::require(!s.empty() && !std::isspace(static_cast<unsigned char>(s.front())) &&
                             !std::isspace(static_cast<unsigned char>(s.back())),
                         "an empty or untrimmed day summary", input);
    }
    const auto ids = WeatherAnswers::stationIds(j);
    orvfuzz::require(ids.size() <= 3, "more than 3 stations", input);
    for (const auto& id : ids)
        for (char c : id) orvfuzz::require(std::isalnum(static_cast<unsigned char>(c)), "a station id to paste", input);
    (void)WeatherAnswers::observation(j, 1'780'000'000);
    return 0;
}
