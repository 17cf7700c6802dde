#pragma once
// The power facilities of the simulated Mac: sources, the battery a person's
// charger drives, the time estimate, the smart-battery registry entry and
// Low Power Mode.
#include <string>
#include <vector>

namespace simmac {

// power [sources …| providing …| battery …| estimate …| registry …| lowpower …]
int powerCommand(std::vector<std::string>& args);
// usb [add <product name> | remove <product name> | none]: the USB devices
// attached, listed one per line.
int usbCommand(std::vector<std::string>& args);

} // namespace simmac
