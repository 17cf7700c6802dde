#pragma once
// The two forms of a weather place: the label and coordinates the weather
// clients take (with the built-in default place and the place older
// versions kept in the defaults), and a place of the stores, with its id,
// region, zone, JSON form and same-place rule.
#include <optional>
#include <string>
#include <string_view>

namespace orv {

struct WeatherLocation {
    std::string label;
    double lat = 0; // degrees, north positive
    double lon = 0; // degrees, east positive

    bool operator==(const WeatherLocation&) const = default;

    // Used when nothing else names a place; inside the public weather
    // service's area, on Eastern time.
    static const WeatherLocation homeDefault;
    static constexpr const char* homeDefaultZone = "America/New_York";

    // The place under "weatherLabel", "weatherLat" and "weatherLon", or
    // homeDefault unless all three are there.
    static WeatherLocation loadLegacy();
    // The place the weather is for now (the places store's active place).
    static WeatherLocation load();
    // Writes those keys and drops the grid address older versions cached.
    void save() const;
};

struct WeatherPlace {
    std::string id; // a UUID, "home", "tz:<zone>" or "current"
    std::string label;
    std::string region; // a state for the person's own country, else a country; may be empty
    double lat = 0;
    double lon = 0;
    std::optional<std::string> tz; // the place's zone id, when known

    bool operator==(const WeatherPlace&) const = default;

    // A place with a fresh UUID as its id.
    static WeatherPlace make(std::string label, std::string region, double lat, double lon,
                             std::optional<std::string> tz = std::nullopt);

    std::string display() const; // "Lyon, France", or the label alone
    WeatherLocation asLocation() const { return {label, lat, lon}; }
    // Within 0.01° in both coordinates, whatever the names: geocoders name
    // one spot differently.
    bool isSamePlace(const WeatherPlace& other) const;

    // Compact JSON, "tz" only when known.
    std::string encode() const;
    // Absent when a required key is missing or of the wrong kind; other
    // keys are ignored and a null "tz" reads as unknown.
    static std::optional<WeatherPlace> decode(std::string_view text);
};

} // namespace orv
