#include "Orvelline/weather/TimeZonePlaces.hpp"

#include <cmath>
#include <vector>

#include "Orvelline/weather/WeatherAnswers.hpp"
#include "Orvelline/weather/WeatherPlaceJson.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/intl/Calendar.hpp"

namespace orv {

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
    const auto data = platform::Defaults::standard().getData(key);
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

} // namespace orv
