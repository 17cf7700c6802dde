#pragma once
// The Mac's current location as a weather place: the region rule that
// names a geocoded place, and the stored fix ("weatherCurrentFix", the
// JSON form of a place with id "current" and the clock's zone at the fix).
#include <optional>
#include <string>

#include "Orvelline/weather/WeatherPlace.hpp"
#include "platform/location/Placemark.hpp"

namespace platform {
class Defaults;
}

namespace orv {

class CurrentLocation {
public:
    static constexpr const char* fixKey = "weatherCurrentFix";

    // The region shown after a place's name: its state or province when it
    // lies in the person's own region (the locale's, "US" when it names
    // none), else its country (or country code); empty without a placemark.
    static std::string regionSuffix(const std::optional<platform::location::Placemark>& placemark);

    // The defaults that hold the stored fix: the standard ones, unless test
    // code points them elsewhere for a while.
    static platform::Defaults& fixStore();
    // The stored fix; none when missing or unreadable.
    static std::optional<WeatherPlace> loadCachedFix();
    static std::optional<WeatherPlace> lastKnown() { return loadCachedFix(); }

    // Self-test and test code only: points the fix store at `store` for the
    // object's life and puts the previous one back when it ends.
    class FixStoreOverride {
    public:
        explicit FixStoreOverride(platform::Defaults& store);
        ~FixStoreOverride();
        FixStoreOverride(const FixStoreOverride&) = delete;
        FixStoreOverride& operator=(const FixStoreOverride&) = delete;

    private:
        platform::Defaults* previous_;
    };
};

} // namespace orv
