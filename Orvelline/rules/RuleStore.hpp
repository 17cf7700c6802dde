#pragma once
// The rules file, rules.json in the support folder: a list of rules. A file
// that exists but cannot be read or decoded is the person's and is left
// exactly as it is; callers keep what they have and refuse to write over it.
// Main thread.
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/rules/Rule.hpp"

namespace orv::RuleStore {

// Self tests point this at a scratch file; none in the running app.
extern std::optional<std::string> testPath;

std::string path();
// An empty list when there is no file; nothing when it exists but cannot be
// read or decoded (the file is not touched).
std::optional<std::vector<Rule>> loadChecked();
// Writes the list atomically; false when it could not.
bool save(const std::vector<Rule>& rules);

} // namespace orv::RuleStore
