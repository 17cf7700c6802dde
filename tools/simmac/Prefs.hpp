#pragma once
// Preference files that misbehave, for tests: one whose open hangs until it
// is released (as behind a consent dialog), and a sandboxed app's container
// preferences that cannot be read.
#include <string>
#include <vector>

namespace simmac {

// prefs stall <domain> | prefs release <domain> | prefs container <domain> unreadable|readable
int prefsCommand(std::vector<std::string>& args);

} // namespace simmac
