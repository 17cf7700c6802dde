#pragma once
// A person's view of an app's windows as a screen reader gives it: the
// controls and texts each window publishes, and a press on one by name.
#include <string>
#include <vector>

namespace simmac {

// controls [<window id>]
int controls(std::vector<std::string>& args);
// press "<name>" [--role <kind>] [--window <id>] [--nth <n>]
int press(std::vector<std::string>& args);

} // namespace simmac
