#pragma once
// The simulated Mac's Bluetooth: `simmac bluetooth …` and the system
// report's stand-in `system_profiler SPBluetoothDataType -json`.
#include <string>
#include <vector>

namespace simmac {

int bluetoothCommand(std::vector<std::string>& args);
int systemProfiler(const std::vector<std::string>& args);

} // namespace simmac
