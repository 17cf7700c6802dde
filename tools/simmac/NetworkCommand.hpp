#pragma once
// `simmac network …`: the simulated Mac's interfaces, their rates and counters.
#include <string>
#include <vector>

namespace simmac {

int networkCommand(std::vector<std::string>& args);

} // namespace simmac
