#pragma once
// The stand-in for /usr/sbin/taskpolicy: demotes a process into the
// background band from outside, or lifts that demotion.
#include <string>
#include <vector>

namespace simmac {

// -b -p <pid> sets, -B -p <pid> clears the process's outside demotion
// (exit 0); a pid that runs nothing exits 1, other arguments 64.
int taskpolicy(const std::vector<std::string>& args);

} // namespace simmac
