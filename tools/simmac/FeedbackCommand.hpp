#pragma once
// The simulated feedback service from a shell: what it received, its
// scripted answers and its picture limit.
#include <string>
#include <vector>

namespace simmac {

// feedback [show <code> [--save-snapshot <path>] | diagnostics | next <path> <status> [<file>]
//          | screenshot-limit <bytes>|default | clear]
int feedbackCommand(std::vector<std::string>& args);

} // namespace simmac
