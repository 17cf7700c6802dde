#pragma once
// How a scan's sightings become the dropdown's lists: the person's own
// phones offering a hotspot, known networks and other networks, one row per
// name in a steady order, the joined network left out.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Orvelline/wifi/WiFiNetwork.hpp"

namespace orv::WiFiSections {

// Typographic apostrophes made straight, then lower case: the form names
// are matched in ("Test User’s iPhone" matches "test user's iphone").
std::string norm(std::string_view name);
// Whether the name matches one of the person's Apple device names.
bool looksLikeHotspot(std::string_view name, const std::set<std::string>& appleDevices);
// One row per name, the strongest sighting (the earlier on a tie), hidden
// networks dropped; more bars first, then by name.
std::vector<WiFiNetwork> dedupe(const std::vector<WiFiNetwork>& sightings);

struct Groups {
    std::vector<WiFiNetwork> hotspots, known, other;
    bool operator==(const Groups&) const = default;
};
Groups group(const std::vector<WiFiNetwork>& sightings, const std::optional<std::string>& current,
             const std::set<std::string>& appleDevices, const std::set<std::string>& instantNames);

} // namespace orv::WiFiSections
