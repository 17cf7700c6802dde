#pragma once
// `simmac reset`: the simulated Mac as a fresh boot finds it.
#include <string>
#include <vector>

namespace simmac {

int resetCommand(std::vector<std::string>& args);

} // namespace simmac
