#pragma once
// The public US weather service's client: a coordinate's forecast grid
// (looked up once and kept in the defaults), its hourly and daily forecast
// and the latest fresh station observation, merged into one reading. Every
// call blocks its thread on the network and must not run on the main one.
#include <optional>
#include <stdexcept>
#include <string>

#include "Orvelline/weather/WeatherPlace.hpp"
#include "Orvelline/weather/WeatherReading.hpp"

namespace platform {
class Defaults;
}

namespace orv {

// The error of both weather clients; what() is the text the person sees.
class WeatherFailure : public std::runtime_error {
public:
    enum class Kind { http, shape, transport };
    static WeatherFailure http(long status);
    static WeatherFailure shape(const std::string& what);
    static WeatherFailure transport(const std::string& sentence);

    Kind kind() const { return kind_; }
    long status() const { return status_; } // http only
    const std::string& detail() const { return detail_; }

private:
    WeatherFailure(Kind kind, long status, std::string detail, const std::string& text)
        : std::runtime_error(text), kind_(kind), status_(status), detail_(std::move(detail)) {}
    Kind kind_;
    long status_ = 0;
    std::string detail_;
};

namespace WeatherService {

// "https://api.weather.gov" unless test code set another.
std::string baseAddress();
std::string host(); // of the base address
// Test code only: another base address (a local server); none puts it back.
void setBaseAddressForTests(std::optional<std::string> base);

// "Orvelline/<short version> (<web host>)".
std::string userAgent();

// "weatherGrid_%.2f_%.2f" of the coordinates; the station list's key adds "_station".
std::string gridCacheKey(const WeatherLocation& place);
// The defaults that hold the grid cache: the standard ones unless a
// command-line run keeps it in a scratch suite for a while.
platform::Defaults& gridStore();
class GridStoreOverride {
public:
    explicit GridStoreOverride(platform::Defaults& store);
    ~GridStoreOverride();
    GridStoreOverride(const GridStoreOverride&) = delete;
    GridStoreOverride& operator=(const GridStoreOverride&) = delete;

private:
    platform::Defaults* previous_;
};

// The hourly forecast address of the place's grid, from the cache or the
// points lookup (which fills the cache). Throws WeatherFailure.
std::string gridURL(const WeatherLocation& place);
// The grid's station list address: cached, else made from the cached
// hourly address (and cached); none without either.
std::optional<std::string> stationsURL(const WeatherLocation& place);
// The zone the grid's points answer named, when one was cached.
std::optional<std::string> gridZone(const WeatherLocation& place);

struct Observation {
    int tempF = 0;
    std::string text;
    std::optional<int> humidity;
    double at = 0; // seconds since 1970
};
// The latest observation of the first of three nearby stations that has a
// temperature no more than three hours old; none on any failure.
std::optional<Observation> observation(const WeatherLocation& place);

// The whole reading. Throws WeatherFailure.
WeatherReading fetch(const WeatherLocation& place);

// ".../forecast/hourly" without its "/hourly"; none for any other address.
std::optional<std::string> dailyURL(const std::string& hourlyURL);

} // namespace WeatherService
} // namespace orv
