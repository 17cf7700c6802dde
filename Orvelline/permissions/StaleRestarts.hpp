#pragma once
// Restarting quietly when a fresh copy of the app holds what the running
// copy reads off, within a budget kept on disk (2 in ten minutes, 4 while
// the login settles), paused per permission after a restart that did not
// hold. Every choice is one decision line. Main thread, except the
// fresh-copy question, which runs on a global queue.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/permissions/PermissionWizard.hpp"

namespace orv::QVPermissionWizard {

enum class StaleVerdict { restart, present };
enum class AccessibilityAsk { nothing, askFresh, restart, prompt };

// The last pause line written, so an unchanged one is written once.
extern std::optional<std::string> lastPauseLine;

// The decision; true when a quiet restart is under way. Presenting
// otherwise comes with the wizard's window.
bool restartOrPresent(const std::vector<std::string>& outstanding, const std::optional<Readings>& fresh,
                      bool presentOtherwise);
StaleVerdict staleVerdict(const std::vector<std::string>& outstandingIDs, const std::optional<Readings>& fresh,
                          int recentRestarts, int limit);
bool restartEligible(const std::vector<std::string>& outstandingIDs, const std::set<std::string>& optedOut,
                     const std::set<std::string>& didNotHold);
std::set<std::string> restartOptedOut();
// Why a fresh copy's hold led to no restart; none when it did not hold or
// no restart hook is installed.
std::optional<std::string> restartPause(const std::vector<std::string>& outstanding,
                                        const std::optional<Readings>& fresh, double now);

// Asks a fresh copy about the permission of `pane`; `done` gets its
// reading (none: no answer) on the main queue.
void askFresh(const std::string& pane, std::function<void(std::optional<bool>)> done);
void askFreshAboutAccessibility(std::function<void(std::optional<bool>)> done);
bool canAskFresh(const std::string& pane);
bool canAskFreshForAccessibility();
AccessibilityAsk askDecision(bool silent, std::optional<bool> fresh, bool freshAvailable);
// A fresh copy holds the pane's permission: restart instead of the dialog.
bool restartForUnseen(const std::string& pane);
bool restartForUnseenAccessibility();

} // namespace orv::QVPermissionWizard

namespace orv::QVPermissionWizard::StaleRestarts {

inline constexpr double window = 600;
inline constexpr int limit = 2;
inline constexpr double loginSettle = 180;
inline constexpr int earlyLimit = 4;

// When set, the usual ledger lives here (the early one beside it).
extern std::optional<std::string> fileURLOverride;
std::string fileURL();      // stale-grant-restarts.json beside the grant record
std::string earlyFileURL(); // stale-grant-restarts.early.json

// The ledgers' restarts younger than ten minutes, oldest first.
std::vector<double> recent(double now);
std::vector<double> recentEarly(double now);
// Appends one restart; never creates the hidden folder.
void record(double now, bool early);
bool duringLoginSettle(double uptime, std::optional<double> sinceLogin);
bool duringLoginSettle();
std::pair<int, int> budget(bool early, int recent, int recentEarly); // used, limit
std::optional<double> nextFree(const std::vector<double>& ledger);

// A pause line's clock: "8pm", "8:25pm" in the local zone.
std::string pauseClock(double since1970);

} // namespace orv::QVPermissionWizard::StaleRestarts
