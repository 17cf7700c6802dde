#pragma once
// A lock-protected copy of the running-application list, refreshed on the
// main thread, which walks off the main thread read instead of the live list.
#include <vector>

#include "platform/windowserver/WindowServer.hpp"

namespace orv::RunningApps {

using App = platform::ws::AppInfo;

// Refreshes the copy and, once per process, follows the list's changes
// (each change queues a refresh on the main queue).
void start();
// Main thread: reads the live list and stores it as the copy. Elsewhere: list().
std::vector<App> refresh();
// Main thread: refresh(). Elsewhere: the copy, asking the main thread for one
// refresh per burst of readers; the live list while no copy was ever made.
std::vector<App> list();
// Whether a copy exists.
bool seeded();

// Forgets the copy (tests).
void resetForTests();

} // namespace orv::RunningApps
