#pragma once
// Keeps the process out of the Darwin background band, where timers are
// throttled and a menu-bar clock freezes. A background parent can hand the
// process its own background flag; another process can demote it from
// outside with taskpolicy -b, which the process's own flag read does not
// show, so the main thread's base priority is read too. The guard clears
// both: once at launch (the menu-bar application only) and again at every
// boundary tick, logging what it found.
//
// Main thread only: the launch call runs before the run loop, ticks on the
// main queue, and the tool's status reaches the main queue before it
// touches anything.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orv::LaunchPriority {

inline constexpr int prioDarwinProcess = 4;
inline constexpr int prioDarwinBackground = 4096;
inline constexpr int backgroundBandCeiling = 4;
inline constexpr const char* taskpolicy = "/usr/sbin/taskpolicy";
inline constexpr double outsideClearInterval = 60.0;
inline constexpr double lowLogInterval = 600.0;
// A taskpolicy that has not ended by then is killed (with its group) and
// counts as one that could not run.
inline constexpr double taskpolicyTimeLimit = 10.0;

// The name of the menu-bar application's start step that runs the launch
// call (before the application object and the run loop).
inline constexpr const char* startStep = "clear inherited background priority";

bool isActive();
int outsideClearsAsked();
int outsideClearsWorked();
std::optional<double> lastOutsideClear();

// The process's own background flag is set.
bool isBackgrounded();
// The calling thread's base priority; -1 when it cannot be read.
int threadPriority();
// 0 to 4; -1 (unreadable) and anything above 4 are outside.
bool inBackgroundBand(int priority);

// The menu-bar application's launch: turns the guard on and clears an
// inherited background flag.
void clearForTheRunningApp(bool record);
// A tick's check; nothing before the launch call turned the guard on.
void reassert(const std::string& from, bool record, double now);
// Runs taskpolicy <flag> -p <this pid>; the completion gets its exit status
// on the main thread (-1 when it could not start or had to be killed).
void askTaskpolicy(const std::string& flag, std::function<void(int32_t status)> completion);

// Tests and the clock self test: the state a fresh process starts with.
void resetForTests();

} // namespace orv::LaunchPriority
