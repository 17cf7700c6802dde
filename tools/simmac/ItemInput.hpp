#pragma once
// A person's clicks on items, scrolls over the bar, and the menus the
// product's processes pop up.
#include <string>
#include <vector>

namespace simmac {

// click-item <bundle> <autosave> [--right] [--control]
int clickItemCommand(std::vector<std::string>& args);
// scroll <dx> <dy>
int scrollCommand(std::vector<std::string>& args);
// menu | menu pick <title> | menu close
int menuCommand(std::vector<std::string>& args);

} // namespace simmac
