#pragma once
// Decides whether a command-line run may put real windows on the screen and
// photograph them. Only a run started by the Quelmar Capture Service for a
// run that is still live, on one of the dedicated capture machines, with
// nobody at the keyboard and nobody watching through Screen Sharing, may.
// Every doubt refuses, with a full sentence.
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "platform/fs/Result.hpp"

namespace orv::CaptureGate {

inline constexpr int refusalExit = 9;
inline constexpr int graceSeconds = 30;
inline constexpr int preflightMaxAge = 120;
extern const char* const watchedWhy;
// The capture machines: their "hw.model" values and platform UUIDs.
extern const std::set<std::string> quarleyModels;
extern const std::set<std::string> quarleyUUIDs;

// Allowed, or refused with the reason in a sentence.
using Verdict = platform::Result<>;

Verdict check();
// The command-line step before a capture run shows anything: nothing when
// allowed; refused, "capture refused: <reason>" on `err` and refusalExit.
std::optional<int> refusal(std::FILE* err = stderr);

bool isQuarley();
bool liveRun(const std::string& run);
std::string runDir(const std::string& run);
// The run marker declares its job as an off-screen job.
bool offscreenRun(const std::optional<std::string>& request);
Verdict unattended(const std::string& run);
std::optional<std::string> preflightRefusal(const std::optional<std::string>& marker, double now);
// The home all the runner's paths are built on. `fixedUserHome` is the
// value of CFFIXED_USER_HOME (a redirected home).
std::string loginHome(const std::optional<std::string>& fixedUserHome);
std::string loginHome();
bool sandboxed();
std::optional<double> idleSeconds();
bool screenSharingWatching();
bool screenSharingVerdict(int status, bool normalExit, const std::string& text);
bool runnerHolds(const std::string& run, const std::optional<std::string>& lockText,
                 const std::function<bool(int pid)>& alive);
bool pidAlive(int pid);

// The process facts the gate reads that tests cannot set through the
// simulated Mac; empty hooks read the real ones.
struct Hooks {
    std::function<bool()> sandboxed;
    std::function<std::optional<double>()> idleSeconds;
};
Hooks& hooks();

} // namespace orv::CaptureGate
