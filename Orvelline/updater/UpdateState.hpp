#pragma once
// The state of an update in progress that the updater's sources share
// (internal): the lock, the pending update (Install.cpp) and the steps and
// questions of a check (Cycle.cpp).
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "Orvelline/updater/Feed.hpp"

namespace orv::QVUpdate::detail {

// Guards the check in flight, the swap scheduled and the pending update;
// never held while a hook, a trace, a request or a child runs.
std::mutex& stateLock();
extern bool inFlight;      // under stateLock
extern bool swapScheduled; // under stateLock

// One status text: traced, then `onStatus` on the main queue.
void status(const std::string& text);

// The pending update (see Install.hpp for the readers).
void hold(const std::string& staged, const Appcast& entry);
std::optional<std::pair<std::string, std::optional<std::string>>> claimPending();
void returnPending(const std::string& staged);
void retryHeldInstall();
// The work folder a staged bundle was unpacked into goes with it.
void removeWorkFolderOf(const std::string& staged);

// Starts a check (install-now and the held retry ask for one when the
// staged bundle vanished).
extern std::function<void(bool interactive)> checkRequest;

// The same version and build is held and its staged bundle is intact.
bool holdsBuild(const std::string& version, int64_t build);
// Takes that held bundle for an install (absent when it is not held).
std::optional<std::string> claimHeldBuild(const std::string& version, int64_t build);

// A notice: queued to the main run loop (common modes), never waited for.
void alert(const std::string& title, const std::string& body);
// The install question on the main run loop; `answer` gets whether the
// person chose to install (on the main thread).
void confirmInstall(const std::string& version, int64_t build, std::function<void(bool)> answer);
// Work on the main run loop in its common modes, so it also runs while a
// menu is tracked or another dialog is up.
void onMainRunLoop(std::function<void()> work);

// The download and swap steps of a check (tests replace them).
extern std::function<std::string(const Appcast&)> downloadStep;
extern std::function<void(const std::string&, bool, bool, const std::optional<std::string>&)> swapStep;

// The bundle an install replaces: the target, else the running bundle.
std::string installTarget();

} // namespace orv::QVUpdate::detail

namespace orv::QVUpdate::testing {
void resetInstallState();
void resetShim();
void resetCycle();
} // namespace orv::QVUpdate::testing
