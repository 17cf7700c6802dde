#pragma once
// The rules file, rules.json in the support folder: a list of rules. A file
// that exists but cannot be read or decoded is the person's and is left
// exactly as it is; callers keep what they have and refuse to write over it.
// Main thread.
// `onSaved` is filled in `app/SettingsSyncWiring.cpp`.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/rules/Rule.hpp"

namespace orv::RuleStore {

// Self tests point this at a scratch file; none in the running app.
extern std::optional<std::string> testPath;

// A list of rules needs far less; a larger file is refused unread.
inline constexpr size_t kMaxBytes = size_t(64) << 10;

std::string path();
// Runs after every successful save of the live file (never with a test
// path): the settings backup. Empty: nothing.
inline std::function<void()> onSaved;
// An empty list when there is no file; nothing when it exists but cannot be
// read or decoded (the file is not touched), with the sentence saying why in
// `problem`.
std::optional<std::vector<Rule>> loadChecked(std::string* problem = nullptr);
// Writes the list atomically; false when it could not. The live file, on
// the running app's main thread, is written behind (read back at once): false then only when
// it cannot be encoded or is over the cap, and a write that fails later runs
// `failed` on the main thread, the list reading as the disk has it again.
bool save(const std::vector<Rule>& rules, StoredFile::Failed failed = {});

} // namespace orv::RuleStore
