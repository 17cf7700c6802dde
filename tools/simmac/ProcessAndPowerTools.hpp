#pragma once
// The simulated Mac's `ps` and `pmset`, as simmac-tool answers them.
#include <string>
#include <vector>

namespace simmac {

// `ps -axo pid=,cputime=,comm=`, `-axo pid=,comm=`, `-axww -o args=` and
// `-ww -o args= -p <pid>` over the real process table.
int ps(const std::vector<std::string>& args);
// `pmset -g`: the system-wide power settings; `-g batt` the battery.
int pmset(const std::vector<std::string>& args);
// `system_profiler SPPowerDataType`: the battery's charge and health.
int powerReport();

} // namespace simmac
