#pragma once
// Restarts an app whose main thread stayed frozen past the freeze limit: a
// small shell script waits for the frozen process to go and reopens the
// bundle in the background, then the frozen process ends. A ledger in the
// support folder allows two relaunches an hour, so a freeze right after
// launch does not become a relaunch loop.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv::HangRecovery {

// How long the main thread may stay unanswering before a relaunch is asked for.
inline constexpr double limit = 30.0;
inline constexpr int maxPerHour = 2;
// The relaunch ledger of the running app.
std::string ledgerPath();

// Whether a relaunch is allowed now: fewer than `max` entries lie within the
// hour before `now` (entries in the future or an hour old or older do not count).
bool allowed(const std::vector<double>& previous, double now, int max = maxPerHour);

// The relaunch script for /bin/sh. The process id and the bundle path travel
// as positional parameters ($1, $2), never inside the script text, so no
// character of the path is ever read as shell syntax.
struct Shim {
    std::string script;
    std::vector<std::string> positional; // $0, $1 (pid), $2 (bundle)
    // The arguments for /bin/sh: "-c", the script, then the positional ones.
    std::vector<std::string> shellArguments() const;
};
Shim shim(int32_t pid, const std::string& bundle);

// The ledger's entries, read leniently (missing file: none; lines that are
// not numbers: skipped).
std::vector<double> readLedger(const std::string& path);

using Log = std::function<void(const std::string&)>;
// Writes the sentence as the event "main.hang".
void logToEventLog(const std::string& sentence);
// The main bundle's path (the executable's folder when it runs from none).
std::string mainBundlePath();

// Relaunches when the path is a bundle and the budget allows; returns only
// when it did not relaunch (refused, or the script did not start).
void relaunch(const std::string& ledger = ledgerPath(), const std::string& bundle = mainBundlePath(),
              const Log& log = logToEventLog);

// Why opening `bundle` again would fail (the system's open tool cannot run,
// or the bundle holds no executable); absent when it can be opened.
std::optional<std::string> reopenProblem(const std::string& bundle);

// What relaunching does to the world; tests put recorders in its place.
struct Launcher {
    // reopenProblem, asked before anything is written or started.
    std::function<std::optional<std::string>(const std::string& bundle)> cannotReopen;
    // Starts /bin/sh detached with these arguments; an error sentence when it did not start.
    std::function<std::optional<std::string>(const std::vector<std::string>& shArgs)> startShell;
    std::function<void(double seconds)> pause;
    std::function<void()> endProcess; // at once, status 0, no exit handlers
};
Launcher& launcher();

// "--hang-recovery-selftest": prints PASS/FAIL lines and a summary; the exit code.
int32_t selfTest();

} // namespace orv::HangRecovery
