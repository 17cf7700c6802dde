#pragma once
// The JSON form of a weather place for the weather library's own sources
// (the stores write lists of them); the header brings in nlohmann's JSON.
#include <optional>

#include <nlohmann/json.hpp>

#include "Orvelline/weather/WeatherPlace.hpp"

namespace orv {

nlohmann::json weatherPlaceJson(const WeatherPlace& place);
std::optional<WeatherPlace> weatherPlaceFromJson(const nlohmann::json& j);

} // namespace orv
