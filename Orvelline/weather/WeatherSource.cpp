#include "Orvelline/weather/WeatherSource.hpp"

#include "Orvelline/weather/WeatherKitService.hpp"
#include "Orvelline/weather/WeatherService.hpp"
#include "platform/defaults/Defaults.hpp"

namespace orv::WeatherSources {

std::string rawValue(WeatherSource source) {
    switch (source) {
    case WeatherSource::nws: return "nws";
    case WeatherSource::weatherKit: return "weatherKit";
    case WeatherSource::automatic: break;
    }
    return "automatic";
}

std::optional<WeatherSource> fromRawValue(const std::string& raw) {
    for (WeatherSource s : {WeatherSource::automatic, WeatherSource::nws, WeatherSource::weatherKit})
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

WeatherSource current() {
    const auto raw = platform::Defaults::standard().getString(key);
    return raw ? fromRawValue(*raw).value_or(WeatherSource::automatic) : WeatherSource::automatic;
}

std::string attribution(WeatherSource source) {
    return source == WeatherSource::weatherKit ? "Apple Weather" : "NOAA / National Weather Service";
}

bool nwsCovers(const WeatherLocation& place) {
    return place.lat >= 18 && place.lat <= 72 && place.lon >= -180 && place.lon <= -65;
}

Clients realClients() { return {&WeatherService::fetch, &WeatherKitService::fetch, &WeatherKitService::isConfigured}; }

std::pair<WeatherReading, WeatherSource> fetch(const WeatherLocation& place) { return fetch(place, realClients()); }

std::pair<WeatherReading, WeatherSource> fetch(const WeatherLocation& place, const Clients& clients) {
    const WeatherSource choice = current();
    const bool keySet = clients.weatherKitConfigured();
    const bool inBox = nwsCovers(place);
    const bool nwsFirst = (choice == WeatherSource::automatic && inBox) || choice == WeatherSource::nws || !keySet;
    if (nwsFirst) {
        try {
            return {clients.nws(place), WeatherSource::nws};
        } catch (const WeatherFailure&) {
            if (!keySet) throw;
        }
        return {clients.weatherKit(place), WeatherSource::weatherKit};
    }
    try {
        return {clients.weatherKit(place), WeatherSource::weatherKit};
    } catch (const WeatherFailure&) {
        if (!inBox) throw;
    }
    return {clients.nws(place), WeatherSource::nws};
}

} // namespace orv::WeatherSources
