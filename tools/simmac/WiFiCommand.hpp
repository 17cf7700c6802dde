#pragma once
// The simulated Mac's Wi-Fi client: `simmac wifi …`.
#include <string>
#include <vector>

namespace simmac {

int wifi(std::vector<std::string>& args);

} // namespace simmac
