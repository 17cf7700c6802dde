#pragma once
// The simulated Mac's `ps` and `pmset`, as simmac-tool answers them.
#include <string>
#include <vector>

namespace simmac {

// `ps -axo pid=,cputime=,comm=` over the real process table.
int ps(const std::vector<std::string>& args);
// `pmset -g`: the system-wide power settings.
int pmset(const std::vector<std::string>& args);

} // namespace simmac
