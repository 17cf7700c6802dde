#pragma once
// The person's calendars on the simulated Mac, from a shell.
#include <string>
#include <vector>

namespace simmac {

// calendar [add <calendar> <title> <start> <end> [--all-day] [--url U]
//   [--location L] [--notes N] | remove <id> | status normal|restricted|write-only
//   | fail-saves on|off]; times "yyyy-MM-dd HH:mm" in the Mac's zone.
int calendarCommand(std::vector<std::string>& args);

} // namespace simmac
