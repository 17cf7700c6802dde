#pragma once
// The clock's time zone as a hint of where the person is: whether a place
// plausibly lies in a zone, and the city a zone is named after, kept per
// zone under "weatherTimeZonePlaces" once geocoded.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "Orvelline/weather/WeatherPlace.hpp"

namespace platform {
class Defaults;
}

namespace orv {

namespace TimeZoneFit {

// A place with a known zone fits when both zones are as far from GMT at
// `at`; one without, when its longitude lies within 2.5 hours of the zone's
// standard offset (so summer and winter alike).
bool matches(const WeatherPlace& place, const std::string& zone, double at);

} // namespace TimeZoneFit

namespace TimeZonePlace {

inline constexpr const char* key = "weatherTimeZonePlaces";

// "America/Argentina/Buenos_Aires" -> "Buenos Aires"; none for "UTC",
// "GMT" and the "Etc/" zones.
std::optional<std::string> cityName(const std::string& zone);
// Zone id to kept place; empty when missing or unreadable.
std::map<std::string, WeatherPlace> all();
// The place kept under exactly this zone id.
std::optional<WeatherPlace> cached(const std::string& zone);
// Geocodes the zone's city once and keeps it; `done` runs exactly once,
// with true when a place was newly kept: at once with false for a zone
// already kept or one that names no city, else later on the main queue.
void resolve(const std::string& zone, std::function<void(bool stored)> done);

// The defaults the map is kept in: the standard ones, unless the self test
// points them at its scratch suite for the object's life.
platform::Defaults& store();
class StoreOverride {
public:
    explicit StoreOverride(platform::Defaults& store);
    ~StoreOverride();
    StoreOverride(const StoreOverride&) = delete;
    StoreOverride& operator=(const StoreOverride&) = delete;

private:
    platform::Defaults* previous_;
};

} // namespace TimeZonePlace
} // namespace orv
