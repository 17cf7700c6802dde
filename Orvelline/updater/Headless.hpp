#pragma once
// One whole update from a command line (Headless.cpp).
#include <cstdint>
#include <optional>
#include <vector>

namespace orv::QVUpdate {

// One whole update from a command line, printed line by line; its exit
// code (0 handed over or nothing newer, 1 failed, 2 not checked, 3 macOS
// too old, 4 not now). The run must be its process's only work.
int runHeadlessUpdate(bool launchIfNotRunning);
// The same, ending the process with that code.
[[noreturn]] void runHeadlessUpdateAndExit(bool launchIfNotRunning);
std::optional<int32_t> headlessTarget(const std::vector<int32_t>& running, int32_t me);

} // namespace orv::QVUpdate
