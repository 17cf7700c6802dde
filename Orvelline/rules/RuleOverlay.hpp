#pragma once
// The rules' own value of a readout switch, held in memory apart from the
// person's settings: whatever decides whether a readout shows asks here
// first and falls back to the stored switch. Empty at every launch.
//
// Each read, write and removal takes the lock for that one operation; no
// call out happens with the lock held.
// No file of `app` fills its hook: `personChanged` is filled by the runner
// (`rules/RulesRunner.cpp`) while it runs.
#include <functional>
#include <optional>
#include <string>

namespace orv::RuleOverlay {

// The value a rule holds for the settings key ("clockEnabled"), or none.
std::optional<bool> value(const std::string& key);
// Stores the value; none removes it without any report.
void set(const std::string& key, std::optional<bool> value);
// The person changed the switch: drops the rules' value and answers whether
// there was one. The caller stores the person's value, runs the follow-up,
// and only then calls `personChanged` when this answered true.
bool personSet(const std::string& key);
void clearAll();

// Set by the running rules runner while it runs: ticks it at once. Main thread.
inline std::function<void()> personChanged;

} // namespace orv::RuleOverlay
