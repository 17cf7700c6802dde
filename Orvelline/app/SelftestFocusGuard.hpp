#pragma once
// Turns a focus grab by a command-line run into a loud failure. Builds and
// scripts start self tests and renderers while a person may be typing at the
// same Mac; when the build asks for it (QV_SELFTEST_FOCUS_GUARD=1) every
// command-line run is armed, its activation calls never reach the window
// server, and any activation, key non-activating panel or modal session ends
// the run with exit code 97. Main thread only.
#include <functional>
#include <string>
#include <vector>

namespace orv::SelftestFocusGuard {

inline constexpr int exitCode = 97;

// QV_SELFTEST_FOCUS_GUARD is exactly "1"; read afresh on every call.
bool requested();
// The bundle's "CFBundleName", or "the app".
std::string product();
// The armed run's arguments after the program path, joined by spaces.
const std::string& detail();
bool armed();
// Whether the platform's activation calls are currently replaced.
bool intercepting();

// Receives each trip message. The default writes the "FOCUS GRAB: " line to
// standard error and ends the process with exitCode; tests install a recorder.
extern std::function<void(const std::string& message)> onTrip;
void trip(const std::string& message);

// Arms for a run with a "--" argument after the program path, only when
// requested(). Arguments include the program path (element 0).
void armIfRequested(const std::vector<std::string>& arguments);
void arm(const std::string& detail);
// Removes the observers and puts the platform's own calls back.
void disarm();

// The guard's own checks; 0 when every check passed, 1 otherwise.
int selftest();
// Activates the application as a test of the arming; never returns.
[[noreturn]] void decoy();

} // namespace orv::SelftestFocusGuard
