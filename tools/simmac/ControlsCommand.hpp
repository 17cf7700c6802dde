#pragma once
// A person's view of an app's windows as a screen reader gives it: the
// controls and texts each window publishes, and a press on one by name.
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace simmac {

// controls [<window id>]
int controlsCommand(std::vector<std::string>& args);
// press "<name>" [--role <kind>] [--window <id>] [--nth <n>]
int pressCommand(std::vector<std::string>& args);
// Asks the apps with windows on screen to publish their controls (and the
// menus they draw) as they are now, waiting a few seconds at most.
void settleControls();
// The same for the processes that own items on the bar, whether or not they
// show a window, waiting up to `seconds`: the pids that did not answer.
std::set<int> settleItemOwners(double seconds);
// The field that has the keyboard, said as `"<name>" in <app>'s window
// "<title>"`; nothing, with why, when no field of the front window has it.
std::optional<std::string> keyboardField(std::string& why);

} // namespace simmac
