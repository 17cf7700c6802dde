#pragma once
// What the maker's sibling apps do that the product watches, and notices
// posted by hand as another process of the same user.
#include <string>
#include <vector>

namespace simmac {

// sibling tarrowin owner on|off: the calendar app starts or stops showing the
// time: its "clock.owner" preference, then its change notice.
int tarrowinCommand(std::vector<std::string>& args);

// post <name> [--object <o>] [key=value ...]: a distributed notice; a value
// reads as a Bool ("true", "false"), an integer, else a string.
int postCommand(std::vector<std::string>& args);

} // namespace simmac
