#pragma once
// The simulated Mac's time zone, its system events and the processes'
// background band, from a shell.
#include <string>
#include <vector>

namespace simmac {

// tz [<IANA zone>|local]: shows or sets the simulated Mac's time zone.
int tzCommand(std::vector<std::string>& args);
// notice wake|active|clock-changed: posts the system event to every process.
int noticeCommand(std::vector<std::string>& args);
// priority <bundle or pid> [outside on|off]: a process's two flags and base
// priority, or an outside demotion set or lifted as taskpolicy -b|-B would.
int priorityCommand(std::vector<std::string>& args);
// computer-name [<text>|none]: shows, sets or removes the Mac's computer name.
int computerNameCommand(std::vector<std::string>& args);

} // namespace simmac
