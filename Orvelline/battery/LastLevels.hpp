#pragma once
// The level each accessory last reported, kept in the user default
// "batteryLastDeviceLevels" (name -> [percent, seconds since 1970]), so that
// earbuds in their case or a sleeping mouse can still say what they had and
// when. Entries are never removed. Any thread: one lock serialises the
// read, change and write-back within the process, so two readers at once
// lose no entry.
#include <vector>

#include "Orvelline/battery/BatteryReading.hpp"

namespace platform {
class Defaults;
}

namespace orv::LastLevels {

inline constexpr const char* key = "batteryLastDeviceLevels";

// Only the running app keeps the levels; a command-line read only recalls them.
enum class Access { readWrite, readOnly };

// The same devices in the same order: a device with a level (main, else the
// lower earbud) is remembered at `now`; one with none gets the remembered
// `lastLevel` and `lastAt`. Writes the store at most once, and only with
// `readWrite` and when something was remembered.
std::vector<BTDevice> apply(std::vector<BTDevice> devices, platform::Defaults& store, double now,
                            Access access = Access::readWrite);

} // namespace orv::LastLevels
