#include "Orvelline/weather/WeatherPlace.hpp"

#include <cmath>
#include <cstdlib>

#include "Orvelline/weather/WeatherPlaceJson.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/host/Uuid.hpp"
#include "platform/jsonio/JsonReader.hpp"

namespace orv {
namespace {

constexpr const char* kLabelKey = "weatherLabel";
constexpr const char* kLatKey = "weatherLat";
constexpr const char* kLonKey = "weatherLon";
constexpr const char* kGridKey = "weatherGridURL";

// A stored value as a number the way the defaults convert one: numbers and
// Booleans as they are, a text that is a number, else 0.
double converted(const platform::Value& v) {
    if (const auto d = v.asDouble()) return *d;
    if (const auto b = v.asBool()) return *b ? 1 : 0;
    if (const auto s = v.asString()) {
        char* end = nullptr;
        const double d = std::strtod(s->c_str(), &end);
        if (end != s->c_str() && *end == '\0' && std::isfinite(d)) return d;
    }
    return 0;
}

} // namespace

const WeatherLocation WeatherLocation::homeDefault{"Atlanta, GA", 33.749, -84.388};

WeatherLocation WeatherLocation::loadLegacy() {
    auto& d = platform::Defaults::standard();
    const auto label = d.getString(kLabelKey);
    const auto lat = d.get(kLatKey), lon = d.get(kLonKey);
    if (!label || !lat || !lon) return homeDefault;
    return {*label, converted(*lat), converted(*lon)};
}

void WeatherLocation::save() const {
    platform::Defaults::standard().setMany({{kLabelKey, platform::Value(label)},
                                            {kLatKey, platform::Value(lat)},
                                            {kLonKey, platform::Value(lon)},
                                            {kGridKey, std::nullopt}});
}

WeatherPlace WeatherPlace::make(std::string label, std::string region, double lat, double lon,
                                std::optional<std::string> tz) {
    return {platform::host::newUUID(), std::move(label), std::move(region), lat, lon, std::move(tz)};
}

std::string WeatherPlace::display() const { return region.empty() ? label : label + ", " + region; }

bool WeatherPlace::isSamePlace(const WeatherPlace& other) const {
    // Strictly closer than a hundredth of a degree; the slack keeps two
    // places written 0.01 apart from reading as one through rounding.
    constexpr double limit = 0.01 - 1e-9;
    return std::fabs(lat - other.lat) < limit && std::fabs(lon - other.lon) < limit;
}

std::string WeatherPlace::encode() const { return weatherPlaceJson(*this).dump(); }

std::optional<WeatherPlace> WeatherPlace::decode(std::string_view text) {
    return weatherPlaceFromJson(platform::jsonio::parseBounded(text));
}

nlohmann::json weatherPlaceJson(const WeatherPlace& p) {
    nlohmann::json j = {{"id", p.id}, {"label", p.label}, {"region", p.region}, {"lat", p.lat}, {"lon", p.lon}};
    if (p.tz) j["tz"] = *p.tz;
    return j;
}

std::optional<WeatherPlace> weatherPlaceFromJson(const nlohmann::json& j) {
    if (!j.is_object()) return std::nullopt;
    const auto text = [&](const char* k) -> const std::string* {
        const auto it = j.find(k);
        return it != j.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
    };
    const auto number = [&](const char* k) -> std::optional<double> {
        const auto it = j.find(k);
        if (it == j.end() || !it->is_number()) return std::nullopt;
        return it->get<double>();
    };
    const std::string *id = text("id"), *label = text("label"), *region = text("region");
    const auto lat = number("lat"), lon = number("lon");
    if (!id || !label || !region || !lat || !lon) return std::nullopt;
    WeatherPlace p{*id, *label, *region, *lat, *lon, std::nullopt};
    if (const auto it = j.find("tz"); it != j.end() && !it->is_null()) {
        if (!it->is_string()) return std::nullopt;
        p.tz = it->get<std::string>();
    }
    return p;
}

} // namespace orv
