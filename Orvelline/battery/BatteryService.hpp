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
#include <vector>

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

// ---- Accessories -------------------------------------------------------------
// Four sources each know some accessories' charge: the HID registry, the
// accessory power sources, the Bluetooth framework and the system report.
// The merge keys them by exact name: the report wins wherever it carries a
// level, the power sources beat the registry, the framework only fills gaps.
// Readers never report errors; a source that yields nothing adds nothing.
// Any thread but the main one (the report's probe blocks).

// The Mac and its accessories, now.
BatteryReading read();
// The merged accessories, sorted by name, then marked: remembered levels,
// charging over USB, connection and in-case. `maxAge` goes to the system
// report's probe unchanged. Only while the framework reader is armed (the
// running app) are the remembered levels written and the "battery.source"
// and "battery.link" lines logged; a command-line run only recalls.
std::vector<BTDevice> readBluetooth(double maxAge = 0);

// One HID event service's properties as a device; none without a level.
std::optional<BTDevice> parseHIDDevice(const platform::ValueDict& properties);
// Every HID entry that gives a device, sorted by name.
std::vector<BTDevice> readBluetoothViaRegistry();
// One power-source description as an accessory; none for anything else.
std::optional<BTDevice> parsePowerSourceAccessory(const platform::ValueDict& description);
// The accessory power sources, sorted by name.
std::vector<BTDevice> readAccessoryPowerSources();
// The four lists merged by exact name, sorted by name: the registry's, then
// the power sources' replacing them, the framework's only where no level is
// held yet, the report's replacing whatever is held when it has a level.
std::vector<BTDevice> merge(const std::vector<BTDevice>& hid, const std::vector<BTDevice>& accps,
                            const std::vector<BTDevice>& framework, const std::vector<BTDevice>& profiler);
// Which source holds a level for `name`:
// "profiler none, framework 64%, hid none, powersrc none".
std::string sourceLine(const std::string& name, const std::vector<BTDevice>& hid, const std::vector<BTDevice>& accps,
                       const std::vector<BTDevice>& framework, const std::vector<BTDevice>& profiler);

// Tests: forgets the power-source lookup, as a fresh process has it.
void resetPowerSourceLookupForTests();

} // namespace orv::BatteryService
