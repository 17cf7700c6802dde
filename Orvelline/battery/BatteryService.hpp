#pragma once
// The readers of the battery area. readMac() reads the Mac's own battery once,
// synchronously (off the main thread in the app): the power-source list for
// the charge and the power state, the smart-battery registry entry for
// cycles, health, watts and reasons, and the Low Power Mode flag. It never
// reports an error: a missing key or a value of another kind leaves its field
// absent, and a Mac without an internal battery reads as none.
#include <cstdint>
#include <optional>
#include <string>

#include "Orvelline/battery/BatteryReading.hpp"
#include "platform/defaults/Value.hpp"

namespace orv::BatteryService {

std::optional<MacBattery> readMac();

// A loosely typed property value as an integer: an integer as it is, a number
// object truncated, a plain real rounded half away from zero, decimal text
// ("+7", "-3"); absent for anything else, for no value (null) and for a
// number that does not fit.
std::optional<int64_t> intValue(const platform::Value* value);

// The system's time estimate in whole minutes; absent while it is still
// estimating, on external power, or at 0.
std::optional<int64_t> timeRemainingMinutes();
// The same rule for an estimate in seconds (-1 estimating, -2 on AC power).
std::optional<int64_t> estimateMinutes(double seconds);

// intValue of dictionary[outer][inner]; absent when outer holds no dictionary.
std::optional<int64_t> nestedInt(const platform::ValueDict& dictionary, const std::string& outer,
                                 const std::string& inner);

} // namespace orv::BatteryService
