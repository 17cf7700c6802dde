#include "Orvelline/weather/WeatherService.hpp"

#include <charconv>
#include <cmath>
#include <map>
#include <mutex>

#include "Orvelline/weather/WeatherAnswers.hpp"
#include "Orvelline/weather/WeatherRequest.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/host/Host.hpp"
#include "platform/net/Url.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv {

WeatherFailure WeatherFailure::http(long status) {
    return {Kind::http, status, {}, "weather service returned " + std::to_string(status)};
}
WeatherFailure WeatherFailure::shape(const std::string& what) {
    return {Kind::shape, 0, what, "unexpected response shape: " + what};
}
WeatherFailure WeatherFailure::transport(const std::string& sentence) {
    return {Kind::transport, 0, sentence, "could not reach the weather service: " + sentence};
}

namespace WeatherService {
namespace {

constexpr const char* kBase = "https://api.weather.gov";
constexpr const char* kWebHost = "zentrova.com";

std::mutex gMutex; // the overrides below
std::optional<std::string> gBase;
platform::Defaults* gGridStore = nullptr;

std::string fixed(double v, int decimals) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, res.ptr);
}

// An address taken from an answer (or read back from the cache) is followed
// only when it is https on the service's own host.
bool onService(const std::string& url) {
    const auto u = platform::net::Url::parse(url);
    const auto base = platform::net::Url::parse(baseAddress());
    return u && base && u->scheme == base->scheme && u->isPlainWebAddress() && u->lowerHost() == base->lowerHost() &&
           u->port == base->port && u->query.empty() && u->fragment.empty();
}

std::optional<std::string> cached(const std::string& key) {
    auto value = gridStore().getString(key);
    if (value && !onService(*value)) {
        gridStore().remove(key);
        return std::nullopt;
    }
    return value;
}

nlohmann::json get(const std::string& url, WeatherRequest::BodyReader read = nullptr) {
    return WeatherRequest::getJSON(url, {{"User-Agent", userAgent()}, {"Accept", "application/geo+json"}}, read);
}

void forgetGrid(const WeatherLocation& place) {
    const std::string key = gridCacheKey(place);
    gridStore().setMany({{key, std::nullopt}, {key + "_station", std::nullopt}, {key + "_zone", std::nullopt}});
}

} // namespace

std::string baseAddress() {
    std::lock_guard lock(gMutex);
    return gBase.value_or(kBase);
}

std::string host() {
    const auto u = platform::net::Url::parse(baseAddress());
    return u ? u->host : std::string();
}

void setBaseAddressForTests(std::optional<std::string> base) {
    std::lock_guard lock(gMutex);
    gBase = std::move(base);
}

std::string userAgent() {
    // Never destroyed: a fetch on a pool thread may still ask while the process exits.
    static const auto* agent = new std::string("Orvelline/" +
                                               platform::host::infoString("CFBundleShortVersionString").value_or("0") +
                                               " (" + kWebHost + ")");
    return *agent;
}

std::string gridCacheKey(const WeatherLocation& place) {
    return "weatherGrid_" + fixed(place.lat, 2) + "_" + fixed(place.lon, 2);
}

platform::Defaults& gridStore() {
    std::lock_guard lock(gMutex);
    return gGridStore ? *gGridStore : platform::Defaults::standard();
}

GridStoreOverride::GridStoreOverride(platform::Defaults& store) {
    std::lock_guard lock(gMutex);
    previous_ = gGridStore;
    gGridStore = &store;
}

GridStoreOverride::~GridStoreOverride() {
    std::lock_guard lock(gMutex);
    gGridStore = previous_;
}

std::string gridURL(const WeatherLocation& place) {
    WeatherRequest::assertOffMain("WeatherService::gridURL");
    const std::string key = gridCacheKey(place);
    if (auto url = cached(key)) return *url;
    if (!std::isfinite(place.lat) || !std::isfinite(place.lon)) throw WeatherFailure::shape("bad coordinates");
    const auto points = get(baseAddress() + "/points/" + fixed(place.lat, 4) + "," + fixed(place.lon, 4));
    const auto hourly = WeatherAnswers::forecastHourly(points);
    if (!hourly || !onService(*hourly)) throw WeatherFailure::shape("no forecastHourly in /points response");
    std::map<std::string, std::optional<platform::Value>> writes{{key, platform::Value(*hourly)}};
    if (const auto stations = WeatherAnswers::observationStations(points); stations && onService(*stations))
        writes[key + "_station"] = platform::Value(*stations);
    if (const auto zone = WeatherAnswers::timeZone(points)) writes[key + "_zone"] = platform::Value(*zone);
    gridStore().setMany(writes);
    return *hourly;
}

std::optional<std::string> gridZone(const WeatherLocation& place) {
    auto zone = gridStore().getString(gridCacheKey(place) + "_zone");
    if (zone && (zone->size() > 64 || !platform::intl::isKnownTimeZone(*zone))) return std::nullopt;
    return zone;
}

std::optional<std::string> stationsURL(const WeatherLocation& place) {
    const std::string key = gridCacheKey(place) + "_station";
    if (auto url = cached(key)) return url;
    const auto hourly = cached(gridCacheKey(place));
    if (!hourly) return std::nullopt;
    const size_t cut = hourly->find("/forecast");
    const std::string url = hourly->substr(0, cut) + "/stations";
    gridStore().set(key, platform::Value(url));
    return url;
}

std::optional<Observation> observation(const WeatherLocation& place) {
    WeatherRequest::assertOffMain("WeatherService::observation");
    try {
        const auto list = stationsURL(place);
        if (!list) return std::nullopt;
        const auto ids = WeatherAnswers::stationIds(get(*list));
        for (const std::string& id : ids) {
            try {
                const auto latest = get(baseAddress() + "/stations/" + id + "/observations/latest");
                if (auto o = WeatherAnswers::observation(latest, platform::Clock::wall())) return o;
            } catch (const WeatherFailure&) {
            }
        }
    } catch (const WeatherFailure&) {
    }
    return std::nullopt;
}

std::optional<std::string> dailyURL(const std::string& hourlyURL) {
    static constexpr std::string_view tail = "/forecast/hourly";
    if (hourlyURL.size() < tail.size() || hourlyURL.compare(hourlyURL.size() - tail.size(), tail.size(), tail) != 0)
        return std::nullopt;
    return hourlyURL.substr(0, hourlyURL.size() - 7);
}

WeatherReading fetch(const WeatherLocation& place) {
    WeatherRequest::assertOffMain("WeatherService::fetch");
    const bool wasCached = cached(gridCacheKey(place)).has_value();
    std::string hourlyURL = gridURL(place);
    nlohmann::json forecast;
    try {
        forecast = get(hourlyURL, &WeatherAnswers::forecast);
    } catch (const WeatherFailure& f) {
        // A grid that moved: look it up afresh once.
        if (!wasCached || f.kind() != WeatherFailure::Kind::http || f.status() != 404) throw;
        forgetGrid(place);
        hourlyURL = gridURL(place);
        forecast = get(hourlyURL, &WeatherAnswers::forecast);
    }
    WeatherReading r = WeatherAnswers::hourly(forecast, platform::Clock::wall());
    if (const auto daily = dailyURL(gridURL(place))) {
        try {
            WeatherAnswers::daily(get(*daily, &WeatherAnswers::forecast), r);
        } catch (const WeatherFailure&) {
        }
    }
    if (const auto o = observation(place)) {
        r.tempF = o->tempF;
        if (o->humidity) r.humidity = o->humidity;
        if (!o->text.empty()) r.shortForecast = o->text;
        r.fetchedAt = o->at;
    }
    return r;
}

} // namespace WeatherService
} // namespace orv
