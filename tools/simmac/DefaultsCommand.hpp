#pragma once
// Preferences from a shell, as a person changes them with `defaults`: the
// same files and the same refusals as every process's preferences.
#include <string>
#include <vector>

namespace simmac {

// defaults read <domain> [<key>] | write <domain> <key> <type> <value> | delete <domain> <key>
int defaultsCommand(std::vector<std::string>& args);

} // namespace simmac
