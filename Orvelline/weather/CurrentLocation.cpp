#include "Orvelline/weather/CurrentLocation.hpp"

#include "platform/defaults/Defaults.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv {
namespace {
platform::Defaults* gFixStore = nullptr; // null: the standard defaults; main thread only
}

std::string CurrentLocation::regionSuffix(const std::optional<platform::location::Placemark>& placemark) {
    if (!placemark) return {};
    std::string mine = platform::intl::localeRegion(platform::intl::defaultLocale());
    if (mine.empty()) mine = "US";
    if (placemark->isoCountryCode && *placemark->isoCountryCode != mine)
        return placemark->country.value_or(*placemark->isoCountryCode);
    return placemark->administrativeArea.value_or("");
}

platform::Defaults& CurrentLocation::fixStore() { return gFixStore ? *gFixStore : platform::Defaults::standard(); }

std::optional<WeatherPlace> CurrentLocation::loadCachedFix() {
    const auto data = fixStore().getData(fixKey);
    return data ? WeatherPlace::decode(*data) : std::nullopt;
}

CurrentLocation::FixStoreOverride::FixStoreOverride(platform::Defaults& store) : previous_(gFixStore) {
    platform::assertMain("CurrentLocation::FixStoreOverride");
    gFixStore = &store;
}

CurrentLocation::FixStoreOverride::~FixStoreOverride() { gFixStore = previous_; }

} // namespace orv
