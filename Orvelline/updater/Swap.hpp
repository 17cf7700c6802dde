#pragma once
// The swap: the shim that waits for the app to end, exchanges the bundles
// and relaunches, and the repair of a swap cut off (Swap.cpp).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::QVUpdate {

// The process whose exit the shim waits for; absent: this process.
std::optional<int32_t> targetPID();
void setTargetPID(std::optional<int32_t> pid);
// A launchd label restarted after a swap without relaunch; empty: none.
extern std::string headlessRestartLabel;
// First arguments that mark a process of the bundle's executable as a child
// role of the app rather than a running copy.
extern std::vector<std::string> copyCheckIgnoresArgs;

// One literal shell word: 'text', each ' written as '\''.
std::string shellQuote(const std::string& text);

// Checks the target and the staged bundle, starts the swap shim detached,
// records the swap and, with `relaunch`, quits the app. UpdateError.
void swapAndRelaunch(const std::string& staged, bool relaunch, bool foreground,
                     const std::optional<std::string>& markVersion);
// The shim's `running` shell function for a list of role arguments.
std::string shimRunningFunction(const std::vector<std::string>& ignoring);
// Quits and reopens into a newer build another installer put on disk.
void relaunchIntoInstalledBuild(bool foreground);
// Ends the app so that a spawned swap can replace it (main thread).
void terminateForUpdate();

// `--exchange-bundles <a> <b>`: swaps two bundle folders in one step, so
// each path names a whole bundle at every moment. 0 done, 2 the volume has no
// such step (the caller then renames twice), 1 failed; a line on stderr.
int exchangeBundlesCommand(const std::vector<std::string>& args);
// A swap cut off between its two renames leaves only `<target>.old`: put
// it back. True when it did.
bool repairCutOffSwap(const std::string& target);
// The copy a cut-off swap left beside the target (".<name>.app.incoming":
// a partial new bundle, or the whole old one after the exchange) is
// removed unless a swap runs (holds the swap lock). True when it went.
bool removeCutOffIncoming(const std::string& target);

namespace testing {
// The swap script for a plan, as swapAndRelaunch builds it.
struct ShimPlan {
    int pid = 0;
    std::string target;  // DP
    std::string staged;
    std::string targetID; // empty when none
    bool relaunch = false;
    bool foreground = false;
    std::string restartLabel;
    // Shortened waits for tests: exit polls (600 x 0.3 s), lock seconds
    // (1800), seconds after each accepted open (10).
    int exitTries = 600;
    int lockSeconds = 1800;
    int openWaitSeconds = 10;
    // The program that exchanges the bundles (`--exchange-bundles`); empty:
    // this process's executable.
    std::string exchanger;
    // Tests only: the shim kills itself at this step of the swap (0: never).
    int killAtStep = 0;
};
std::string shimScript(const ShimPlan& plan);
// The checked copy wait handed to the script ("60" unless 1 to 5 digits).
std::string copyWaitArgument(const char* value);
// Waits the next swapAndRelaunch gives its shim (tests).
void setShimWaits(int exitTries, int lockSeconds, int openWaitSeconds);
// What the last swapAndRelaunch handed over (empty when none).
std::string lastShimScript();
} // namespace testing

} // namespace orv::QVUpdate
