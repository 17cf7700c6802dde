#pragma once
// What the person types into the weather places' search field, turned into
// at most eight candidate places: forward-geocoded, each with a label and
// the region shown after it, one per spot, in the geocoder's order.
#include <functional>
#include <string>
#include <vector>

#include "Orvelline/weather/WeatherPlace.hpp"
#include "platform/location/Placemark.hpp"

namespace orv::PlaceSearch {

// The rest after the last change of the text before the list searches.
inline constexpr double debounce = 0.45;
inline constexpr size_t maxResults = 8;

// Main thread. `done` runs exactly once: inside the call with nothing for a
// text shorter than two characters once trimmed (no geocode), else later on
// the main queue.
void search(const std::string& text, std::function<void(std::vector<WeatherPlace>)> done);

// The places an answer gives for the trimmed text: placemarks without a
// location skipped, the first of each cluster within 0.01° kept, capped.
std::vector<WeatherPlace> places(const std::vector<platform::location::Placemark>& answer,
                                 const std::string& trimmedText);

} // namespace orv::PlaceSearch
