#pragma once
// Which weather service answers for a place: the public US service inside
// its box around North America, the maker's proxy elsewhere, each falling
// back to the other where the box and the proxy's key allow. The caller
// learns which one answered. Blocks its thread; never on the main one.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "Orvelline/weather/WeatherPlace.hpp"
#include "Orvelline/weather/WeatherReading.hpp"

namespace orv {

enum class WeatherSource { automatic, nws, weatherKit };

namespace WeatherSources {

inline constexpr const char* key = "weatherSource";

std::string rawValue(WeatherSource source);
// Exact raw values only.
std::optional<WeatherSource> fromRawValue(const std::string& raw);
// The stored choice; anything unreadable is automatic.
WeatherSource current();
std::string attribution(WeatherSource source);
// Latitude 18 to 72 and longitude -180 to -65, bounds included.
bool nwsCovers(const WeatherLocation& place);

// The two clients, so tests can stand in for them.
struct Clients {
    std::function<WeatherReading(const WeatherLocation&)> nws, weatherKit;
    std::function<bool()> weatherKitConfigured;
};
Clients realClients();

// The reading and the source that produced it (never automatic). Throws
// the WeatherFailure of the last client tried.
std::pair<WeatherReading, WeatherSource> fetch(const WeatherLocation& place);
std::pair<WeatherReading, WeatherSource> fetch(const WeatherLocation& place, const Clients& clients);

} // namespace WeatherSources
} // namespace orv
