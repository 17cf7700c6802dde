#pragma once
// What the geocoder answers for a place: each part optional, as the
// geocoder knows it.
#include <optional>
#include <string>

namespace platform::location {

struct Coordinate {
    double latitude = 0;  // degrees, north positive
    double longitude = 0; // degrees, east positive
};

struct Placemark {
    std::optional<Coordinate> coordinate;
    std::optional<std::string> locality;              // the town or city
    std::optional<std::string> name;                  // the place's own name
    std::optional<std::string> subAdministrativeArea; // a county
    std::optional<std::string> administrativeArea;    // a state or province
    std::optional<std::string> isoCountryCode;        // "US", "FR"
    std::optional<std::string> country;               // "France"
    std::optional<std::string> timeZone;              // an IANA zone id
};

} // namespace platform::location
