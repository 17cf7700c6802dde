#pragma once
// The combined time, weather and battery item's switch, which every own
// item asks: while it is on, the clock, weather, battery and metrics items
// stand down.
namespace orv::CombinedSwitch {

inline constexpr const char* key = "combinedEnabled";

// The stored Boolean; absent or of another kind reads as off.
bool isOn();

} // namespace orv::CombinedSwitch
