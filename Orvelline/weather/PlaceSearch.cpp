#include "Orvelline/weather/PlaceSearch.hpp"

#include "Orvelline/weather/CurrentLocation.hpp"
#include "platform/location/Location.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::PlaceSearch {
namespace {

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\n\r\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

size_t characters(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

} // namespace

std::vector<WeatherPlace> places(const std::vector<platform::location::Placemark>& answer,
                                 const std::string& trimmedText) {
    std::vector<WeatherPlace> kept;
    for (const auto& p : answer) {
        if (!p.coordinate) continue;
        const std::string label = p.locality ? *p.locality
                                  : p.name ? *p.name
                                  : p.administrativeArea ? *p.administrativeArea
                                                         : trimmedText;
        WeatherPlace place = WeatherPlace::make(label, CurrentLocation::regionSuffix(p), p.coordinate->latitude,
                                                p.coordinate->longitude, p.timeZone);
        bool seen = false;
        for (const auto& k : kept) seen = seen || k.isSamePlace(place);
        if (seen) continue;
        kept.push_back(std::move(place));
        if (kept.size() == maxResults) break;
    }
    return kept;
}

void search(const std::string& text, std::function<void(std::vector<WeatherPlace>)> done) {
    platform::assertMain("PlaceSearch::search");
    const std::string query = trimmed(text);
    if (characters(query) < 2) return done({});
    platform::location::geocodeAddress(
        query, [query, done = std::move(done)](std::vector<platform::location::Placemark> answer,
                                               std::optional<std::string>) { done(places(answer, query)); });
}

} // namespace orv::PlaceSearch
