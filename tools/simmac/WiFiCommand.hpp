#pragma once
// The simulated Mac's Wi-Fi client (`simmac wifi …`) and the switch of
// the system's own bar items (`simmac controlcenter …`).
#include <string>
#include <vector>

namespace simmac {

int wifiCommand(std::vector<std::string>& args);
// `simmac controlcenter show|hide <module>`: a person's switch in System
// Settings for one of Control Center's bar items.
int controlCenterCommand(std::vector<std::string>& args);

} // namespace simmac
