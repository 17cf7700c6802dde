#pragma once
// Whether the Mac is held awake with its lid closed, under which rule of the
// companion app Sallowmere, how far the battery may drain, the marker drawn
// beside the battery and the sentence the dropdown shows. Every property
// reads its two sources afresh (the system's power-management preferences
// and the companion's state file, each capped at 64 KiB); nothing is cached
// or written.
#include <optional>
#include <string>

namespace orv::ClamshellState {

bool held();                     // "SleepDisabled" is true
std::optional<std::string> mode(); // the companion's rule
int cutoff();                    // its battery floor, 20 when none
bool unsupervised();             // held with no rule
bool showing();                  // held, or the rule is "plugged"
std::string marker();            // "▬" while showing
std::string sentence();

// One key of the state file, or none (the first line "key value").
std::optional<std::string> field(const std::string& key);
// Whether `pmset -g` reports sleep as disabled.
bool pmsetSaysHeld();

// `--clamshell-selftest`: 0 when every check passed.
int selftest();

} // namespace orv::ClamshellState
