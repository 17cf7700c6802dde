#include "Orvelline/weather/WeatherKitService.hpp"

#include <charconv>
#include <cmath>
#include <mutex>

#include "Orvelline/weather/WeatherAnswers.hpp"
#include "Orvelline/weather/WeatherRequest.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv::WeatherKitService {
namespace {

constexpr const char* kEndpoint = "https://weather.zentrova.com/v1/weather";

std::mutex gMutex;
std::optional<std::string> gEndpoint;

std::string key() { return platform::Defaults::standard().getString(keyDefaultsKey).value_or(""); }

std::string fixed4(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
    return std::string(buf, res.ptr);
}

// Query values here are coordinates, zone ids and language codes; anything
// outside the unreserved set is percent-encoded all the same.
std::string queryValue(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') out += char(c);
        else out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

std::string language() {
    std::string locale = platform::intl::defaultLocale();
    const size_t cut = locale.find_first_of("_-@");
    locale = locale.substr(0, cut);
    return locale.empty() || locale == "root" ? "en" : locale;
}

} // namespace

std::string endpoint() {
    std::lock_guard lock(gMutex);
    return gEndpoint.value_or(kEndpoint);
}

void setEndpointForTests(std::optional<std::string> url) {
    std::lock_guard lock(gMutex);
    gEndpoint = std::move(url);
}

bool isConfigured() { return !key().empty(); }

WeatherReading fetch(const WeatherLocation& place) {
    WeatherRequest::assertOffMain("WeatherKitService::fetch");
    const std::string clientKey = key();
    if (clientKey.empty()) throw WeatherFailure::shape("no WeatherKit client key in this build");
    const std::string url = endpoint() + "?lat=" + fixed4(place.lat) + "&lon=" + fixed4(place.lon) +
                            "&tz=" + queryValue(platform::intl::defaultTimeZone()) + "&lang=" + queryValue(language());
    const auto answer = WeatherRequest::getJSON(url, {{keyHeader, clientKey}});
    return WeatherAnswers::proxy(answer, platform::Clock::wall());
}

std::string humanize(const std::string& code) {
    const auto bounds = platform::intl::graphemeBoundaries(code);
    if (!bounds) return code;
    std::string out;
    for (size_t k = 0; k + 1 < bounds->size(); ++k) {
        const std::string_view ch(code.data() + (*bounds)[k], (*bounds)[k + 1] - (*bounds)[k]);
        // Upper case: a character that lower-casing changes.
        if (k > 0 && platform::intl::lower(ch) != ch) out += ' ';
        out += ch;
    }
    return out;
}

std::string compass(double degrees) {
    static const char* names[16] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                    "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
    const double steps = degrees / 22.5;
    if (!std::isfinite(steps) || std::fabs(steps) > 1e15) return "N";
    const long long index = std::llround(steps);
    return names[static_cast<unsigned long long>(index) & 15];
}

} // namespace orv::WeatherKitService
