#pragma once
// Whether the maker's sibling calendar app shows the time in the menu bar
// itself, so the app's own clock steps aside. The sibling keeps a Bool under
// "clock.owner" in its own preference domain and posts "ownerChanged" with
// its bundle identifier whenever it changes; the answer is asked afresh at
// every read. Main thread only.
#include <functional>
#include <optional>
#include <string>

namespace orv::TarrowinClockHandoff {

inline constexpr const char* tarrowinBundle = "com.zentrova.tarrowin.calendar.mac";
inline constexpr const char* ownerKey = "clock.owner";
inline constexpr const char* changed = "com.zentrova.clock.ownerChanged";
// A notice only asks for a look this much later; nothing it carries counts.
inline constexpr double checkDelay = 0.4;

// The sibling owns the clock exactly while it runs with "clock.owner" true.
bool owns(bool running, std::optional<bool> flag);

bool tarrowinRunning();
// The stored flag; absent when missing or not a Bool.
std::optional<bool> tarrowinFlag();
bool tarrowinOwnsClockNow();

// Starts watching the sibling's launches, quits and change notices; on a
// change of ownership counts it and calls `onChange`. Only the first call
// watches.
void watch(std::function<void()> onChange);

using Check = std::function<void(const std::string& label, bool passed)>;
// The five cases of the ownership rule, through the general self test's printer.
void selftest(const Check& check);

// Tests: whether the watcher runs, how many checks are waiting, and the
// state a fresh process starts with.
bool watching();
int pendingChecks();
void resetForTests();

} // namespace orv::TarrowinClockHandoff
