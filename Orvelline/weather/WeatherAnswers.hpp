#pragma once
// Readers of the weather services' answers, each a JSON object as the
// service sent it, for the clients' own sources and the fuzz targets; the
// header brings in nlohmann's JSON. A field of the wrong kind reads as
// absent; an integer must be integral; a Boolean is never a number.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvelline/weather/WeatherReading.hpp"
#include "Orvelline/weather/WeatherService.hpp"

namespace orv::WeatherAnswers {

using nlohmann::json;

// The text parsed with the depth and size limit; discarded when it is not
// JSON.
json parse(std::string_view text);
// A forecast's text as `parse` reads it, less the periods past the first
// `keptPeriods` of "properties.periods", which no reader looks at: the rest
// is only checked to be JSON, not built (a week of hours is about 150 KB).
inline constexpr size_t keptPeriods = 8;
json forecast(std::string_view text);

// An internet date-time ("2025-06-21T14:00:00-04:00"): `fraction` says
// whether the seconds carry a fraction (required) or not (refused).
std::optional<double> internetDate(std::string_view text, bool fraction);

// Points: the hourly forecast and station list addresses.
std::optional<std::string> forecastHourly(const json& points);
std::optional<std::string> observationStations(const json& points);
// The grid's zone id, only when the system knows it.
std::optional<std::string> timeZone(const json& points);
// The hourly forecast: the current period and up to 7 rows, fetched `now`.
// Throws WeatherFailure::shape without periods.
WeatherReading hourly(const json& forecast, double now);
// The daily forecast's first period into the day fields.
void daily(const json& forecast, WeatherReading& into);
// The station list's first three identifiers, letters and digits only.
std::vector<std::string> stationIds(const json& stations);
// An observation, or none when it has no temperature or is older than 3 hours.
std::optional<WeatherService::Observation> observation(const json& latest, double now);
// The proxy's answer. Throws WeatherFailure::shape without current conditions.
WeatherReading proxy(const json& answer, double now);

} // namespace orv::WeatherAnswers
