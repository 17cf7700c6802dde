#pragma once
// The combined time, weather and battery item's switch, which every own
// item asks: while it is on, the clock, weather, battery and metrics items
// stand down.
#include <string_view>

namespace orv::CombinedSwitch {

inline constexpr const char* key = "combinedEnabled";

// The stored Boolean; absent or of another kind reads as off.
bool isOn();
// Whether the readout of that name ("clock", "weather", "battery",
// "metrics") stands down while the combined item is on.
bool replaces(std::string_view readout);

} // namespace orv::CombinedSwitch
