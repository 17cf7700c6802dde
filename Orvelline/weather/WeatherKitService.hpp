#pragma once
// The maker's weather proxy's client, for places anywhere: one request with
// the current conditions and the hourly forecast in metric units and
// camel-case condition codes, turned into a reading in °F and mph. It runs
// only with a client key ("weatherProxyKey" in the defaults; this build
// carries none). Blocks its thread; never on the main one.
#include <optional>
#include <string>

#include "Orvelline/weather/WeatherPlace.hpp"
#include "Orvelline/weather/WeatherReading.hpp"

namespace orv::WeatherKitService {

inline constexpr const char* keyDefaultsKey = "weatherProxyKey";
inline constexpr const char* keyHeader = "x-faxmoor-key";

// "https://weather.zentrova.com/v1/weather" unless test code set another.
std::string endpoint();
// Test code only: another address (a local server); none puts it back.
void setEndpointForTests(std::optional<std::string> url);

// Whether a client key is set.
bool isConfigured();
// Throws WeatherFailure; without a key before any request.
WeatherReading fetch(const WeatherLocation& place);

// "MostlyCloudy" -> "Mostly Cloudy": a blank before every upper-case
// letter but the first character.
std::string humanize(const std::string& code);
// Degrees (0 north, clockwise) as one of the 16 compass texts.
std::string compass(double degrees);

} // namespace orv::WeatherKitService
