#pragma once
// What the Bluetooth framework reader last learnt of the app's Bluetooth
// permission, and the hint a silent accessory's detail line ends with.
// Process-wide, under one lock that is never held while the system is asked.
#include <mutex>
#include <optional>
#include <string>

namespace orv::BTFrameworkLevels {

std::mutex& lock();

// The permission text of the last read or ask: "not checked" (at start),
// "not asked yet", "restricted", "denied", "allowed" or "unknown".
std::string lastAuth();

// The hint for a connected accessory without a level, or none.
std::optional<std::string> rowHint();

// Tests only, until the framework reader sets it: returns the previous text.
std::string setLastAuthForTesting(const std::string& text);

} // namespace orv::BTFrameworkLevels
