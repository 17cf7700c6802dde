#pragma once
// Which accessories charge: the system's own flag, or a USB device on this
// Mac that is the same accessory and a level below full. A USB product name
// rarely equals the Bluetooth name ("Wireles Mic Tx" for "DJI Mic 3
// TX-a1b2c3"), so names are compared by their distinctive words. Pure but
// for usbProductNames(); any thread.
#include <set>
#include <string>
#include <vector>

#include "Orvelline/battery/BatteryReading.hpp"
#include "Orvelline/battery/BatterySelfTest.hpp"

namespace orv::DeviceCharging {

// Words that never count towards a match ("usb", "hub", "wireless", …).
const std::set<std::string>& genericWords();
// The lower-cased runs of letters and numbers, two or more long, not generic.
std::set<std::string> words(const std::string& name);
// At least two distinctive words in common.
bool sameDevice(const std::string& bluetoothName, const std::string& usbName);
// The system's flag, or on USB with a known level below 100.
bool isCharging(bool reportsCharging, std::optional<int> level, bool onUSB);
// Every device's `charging` decided afresh. `reportedCharging` holds the
// names (as read) the system says charge; a USB name matching more devices
// than it is attached times marks none of them.
std::vector<BTDevice> mark(std::vector<BTDevice> devices, const std::set<std::string>& reportedCharging,
                           const std::vector<std::string>& usbNames);
// The product names of the USB devices attached now, one per device.
std::vector<std::string> usbProductNames();

void selfTest(const BatterySelfTest::Check& check);

} // namespace orv::DeviceCharging
