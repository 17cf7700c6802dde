#pragma once
// The autosave names of the app's own status items, by which their seats are
// stored and the census tells them apart.
#include <string>
#include <vector>

namespace orv::OwnItems {

inline constexpr const char* logoName = "orvelline.logo";
inline constexpr const char* toggleName = "orvelline.hide.toggle";
inline constexpr const char* separatorName = "orvelline.hide.separator";
inline constexpr const char* marker2Name = "orvelline.hide.marker2";
inline constexpr const char* separator2Name = "orvelline.hide.separator2";

// Right end of the bar to the left: the order of creation in a rebuild.
inline const std::vector<std::string> canonicalOrder = {
    "orvelline.combined", "orvelline.clock", "orvelline.weather", "orvelline.bluetooth",
    "orvelline.battery",  "orvelline.wifi",  "orvelline.metrics", toggleName,
    logoName,             separatorName,     marker2Name,         separator2Name,
};
inline const std::vector<std::string> readoutNames = {"orvelline.clock",     "orvelline.weather", "orvelline.battery",
                                                      "orvelline.bluetooth", "orvelline.wifi",    "orvelline.metrics",
                                                      "orvelline.combined"};

} // namespace orv::OwnItems
