#pragma once
// Asking a freshly started copy of the app what it holds, and replacing the
// running app by a new copy: a detached shell waits for this process to end
// and opens the bundle again. The script is built only from this process's
// id and its own bundle path, single-quoted; nothing else enters it.
#include <cstdint>
#include <optional>
#include <string>

#include "Orvelline/permissions/PermissionWizard.hpp"

namespace orv::QVPermissionWizard {

inline constexpr double freshChildTimeout = 4;
inline constexpr const char* relaunchTriedPrefix = "QVPermWizard.relaunchTried.";

// Installs `freshProcessGrants` (a fresh child, 4 s) and `restartThisProcess`
// (`restartInBackground`); again replaces both.
void enableFreshProcessCheck();
// The child's answer: none when sandboxed, without an executable, on a
// start failure, past the time-out (the child is ended and reaped), or
// without a last "{" line that is an object of booleans.
std::optional<Readings> askFreshChild(double timeout);
// Tests: the same question put to another executable.
std::optional<Readings> askFreshChildForTests(double timeout, const std::string& executable);
// The last output line beginning with "{", read as id → bool.
std::optional<Readings> freshAnswer(const std::string& output);

std::string successorScript(int32_t pid, const std::string& bundlePath, bool background);
// `text` as an extended regular expression that matches it literally.
std::string regexLiteral(const std::string& text);

// Starts the successor (background) and terminates the app 0.2 s later;
// false, with one log line, when the shell could not start.
bool restartInBackground();
// Starts the successor and terminates the app; when the shell cannot start
// the app stays, the mark it stored is removed and the answer is false.
bool relaunchApp(bool background);
void markMidSetupRelaunch(double now);

bool relaunchAttempted(const std::string& id);
void markRelaunchAttempted(const std::string& id);
void clearRelaunchAttempted(const std::string& id);
bool shouldAutoRelaunch(bool sawDeny, bool denyNow, bool probeOK, bool alreadyTried);

} // namespace orv::QVPermissionWizard
