#pragma once
// Process priority on the simulated Mac: the Darwin background band.
//
// Each process has two flags, kept in the simulated Mac's process table
// ($ORV_SIMMAC/priority.json) by process id, so the process itself, the
// taskpolicy stand-in and `simmac` read the same values: its own Darwin
// background flag (getpriority/setpriority with the Darwin process selector)
// and an outside demotion (another process's `taskpolicy -b -p <pid>`). The
// outside demotion is invisible to the process's own flag read; a thread's
// base priority shows either. Entries of processes that ended are dropped.
// Linux's nice values play no part.
#include <optional>
#include <string>

namespace platform::priority {

inline constexpr int darwinProcessSelector = 4; // PRIO_DARWIN_PROCESS
inline constexpr int darwinBackground = 4096;   // PRIO_DARWIN_BG
// Base priorities a thread reads: inside the band, and the ordinary one.
inline constexpr int bandPriority = 4;
inline constexpr int normalPriority = 31;

// The pair of system calls for the Darwin selector; `who` 0 is this
// process. getpriority answers 0 or darwinBackground, setpriority takes 0
// or darwinBackground and answers 0. Any other selector, value or process
// answers -1.
int getpriority(int which, int who);
int setpriority(int which, int who, int value);

// The calling thread's base priority: bandPriority while either flag of
// this process is set, normalPriority otherwise, -1 when it cannot be read.
int threadBasePriority();

struct Flags {
    bool own = false;     // its own Darwin background flag
    bool outside = false; // demoted from outside
};

bool isRunning(int pid);
// A running process's flags (both clear when the table has no entry);
// absent when no process runs under that id.
std::optional<Flags> flagsOf(int pid);
// The base priority its threads read (bandPriority or normalPriority);
// -1 when no process runs under that id.
int basePriorityOf(int pid);
// Set a running process's flags: false when none runs under that id or the
// table could not be written (lastProblem() says which).
bool setOwnFlag(int pid, bool on);
bool setOutsideDemotion(int pid, bool on);
std::string lastProblem();

} // namespace platform::priority
