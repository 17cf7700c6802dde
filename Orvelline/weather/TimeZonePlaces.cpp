#include "Orvelline/weather/TimeZonePlaces.hpp"

#include <cmath>
#include <vector>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/weather/CurrentLocation.hpp"
#include "Orvelline/weather/WeatherAnswers.hpp"
#include "Orvelline/weather/WeatherPlaceJson.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/location/Location.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv {
namespace {
platform::Defaults* gZonePlaceStore = nullptr; // null: the standard defaults; main thread only
}

bool TimeZoneFit::matches(const WeatherPlace& place, const std::string& zone, double at) {
    const auto given = platform::intl::zoneOffset(zone, at);
    if (!given) return false;
    if (place.tz && platform::intl::isKnownTimeZone(*place.tz)) {
        const auto own = platform::intl::zoneOffset(*place.tz, at);
        return own && own->fromGMT == given->fromGMT;
    }
    const double standardHours = double(given->fromGMT - given->daylightSaving) / 3600;
    const double apart = std::fabs(place.lon / 15 - standardHours);
    return std::isfinite(apart) && apart <= 2.5;
}

std::optional<std::string> TimeZonePlace::cityName(const std::string& zone) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= zone.size()) {
        const size_t slash = std::min(zone.find('/', start), zone.size());
        if (slash > start) pieces.push_back(zone.substr(start, slash - start));
        start = slash + 1;
    }
    if (pieces.size() < 2 || pieces.front() == "Etc") return std::nullopt;
    std::string city = pieces.back();
    for (char& c : city)
        if (c == '_') c = ' ';
    return city;
}

std::map<std::string, WeatherPlace> TimeZonePlace::all() {
    std::map<std::string, WeatherPlace> out;
    const auto data = store().getData(key);
    if (!data) return out;
    const auto j = WeatherAnswers::parse(*data);
    if (!j.is_object()) return out;
    for (const auto& [zone, value] : j.items()) {
        auto place = weatherPlaceFromJson(value);
        if (!place) return {};
        out.emplace(zone, std::move(*place));
    }
    return out;
}

std::optional<WeatherPlace> TimeZonePlace::cached(const std::string& zone) {
    auto places = all();
    const auto it = places.find(zone);
    if (it == places.end()) return std::nullopt;
    return std::move(it->second);
}

void TimeZonePlace::resolve(const std::string& zone, std::function<void(bool stored)> done) {
    if (cached(zone)) return done(false);
    const auto city = cityName(zone);
    if (!city) return done(false);
    platform::location::geocodeAddress(
        *city, [zone, city = *city, done = std::move(done)](std::vector<platform::location::Placemark> found,
                                                           std::optional<std::string>) {
            if (found.empty() || !found.front().coordinate) return done(false);
            const auto& first = found.front();
            const WeatherPlace place{"tz:" + zone, first.locality.value_or(city),
                                     CurrentLocation::regionSuffix(first), first.coordinate->latitude,
                                     first.coordinate->longitude, zone};
            nlohmann::json map = nlohmann::json::object();
            for (const auto& [id, kept] : all()) map[id] = weatherPlaceJson(kept);
            map[zone] = weatherPlaceJson(place);
            if (std::isfinite(place.lat) && std::isfinite(place.lon))
                store().set(key, platform::ValueData{map.dump()});
            EventLog::record("weather.location.tzplace", zone + " -> " + place.label);
            done(true);
        });
}

platform::Defaults& TimeZonePlace::store() { return gZonePlaceStore ? *gZonePlaceStore : platform::Defaults::standard(); }

TimeZonePlace::StoreOverride::StoreOverride(platform::Defaults& store) : previous_(gZonePlaceStore) {
    platform::assertMain("TimeZonePlace::StoreOverride");
    gZonePlaceStore = &store;
}

TimeZonePlace::StoreOverride::~StoreOverride() { gZonePlaceStore = previous_; }

} // namespace orv
