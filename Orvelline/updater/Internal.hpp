#pragma once
// The updater's state shared between its source files (internal).
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "Orvelline/updater/QVUpdate.hpp"

namespace orv::QVUpdate::detail {

// Guards the check in flight, the swap scheduled and the pending update;
// never held while a hook, a trace, a request or a child runs.
std::mutex& stateLock();
extern bool inFlight;      // under stateLock
extern bool swapScheduled; // under stateLock

// One status text: traced, then `onStatus` on the main queue.
void status(const std::string& text);

// The pending update (see QVUpdate.hpp for the readers).
void hold(const std::string& staged, const Appcast& entry);
std::optional<std::pair<std::string, std::optional<std::string>>> claimPending();
void returnPending(const std::string& staged);
void retryHeldInstall();

// Starts a check a person asked for; the check cycle assigns it.
extern std::function<void(bool interactive)> checkRequest;

// The bundle an install replaces: the target, else the running bundle.
std::string installTarget();

} // namespace orv::QVUpdate::detail

namespace orv::QVUpdate::testing {
void resetInstallState();
void resetShim();
} // namespace orv::QVUpdate::testing
