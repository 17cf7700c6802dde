#pragma once
// The simulated Mac's internet from a shell: its mode, scripted answers,
// the log of requests, and a fetch through the platform's HTTP client.
#include <string>
#include <vector>

namespace simmac {

// internet [canned|off | answer <url> <status> <file> | forget <url> | log | fetch <url>]
int internetCommand(std::vector<std::string>& args);

} // namespace simmac
