#pragma once
// Whether the wizard opens after a launch: a short while after the app
// starts it looks at the permissions once and decides between nothing
// needed, waiting for macOS to settle a grant it held before, restarting
// quietly, showing the wizard now, or showing it when the person next brings
// the app forward. Main thread only.
#include <optional>
#include <string>
#include <vector>

namespace orv::QVPermissionWizard {

enum class LaunchPresentation { now, whenBroughtForward };
enum class Presentation { activate, frontWithoutFocus };

// True while the look under way came from the quiet check.
extern bool quietMode;
// Set when this launch follows the wizard's own restart in the middle of
// setup; the window that opens then goes on at the first step not done.
extern bool resumeSetupOnPresent;
inline constexpr double midSetupMarkLifetime = 300;

// A person-facing look, `settle` seconds from now.
void presentIfNeeded(double settle = 1.5);
void decide(double settle, bool quiet);
// The look of a launch at login or by the updater: never a window; a
// permission held before that reads off is surfaced as a loss.
void checkQuietly(double settle = 1.5);
// The window now, or when the person next brings the app forward.
void presentOrSurface(const std::vector<std::string>& ids);
// One observation of the next activation; it looks again 0.3 s later.
void presentWhenBroughtForward();
bool waitingToBeBroughtForward();
// Reads and removes the mid-setup relaunch mark: true when younger than 300 s.
bool takeMidSetupRelaunchMark(double now);
// The same mark read and left in place: this process was started by the
// wizard's own restart in the middle of setup.
bool midSetupRelaunchPending(double now);
LaunchPresentation launchPresentation(bool isActive, bool midSetupRelaunch);
Presentation presentation(bool activate);
// Every configured permission is held or optional.
bool allGranted();
// Asks a fresh copy first: a quiet restart when it holds every id, else
// the presenting line and the window.
void presentUnlessStale(const std::vector<std::string>& outstanding);

// Tests: no pending observation, not quiet.
void resetLaunchForTests();

} // namespace orv::QVPermissionWizard
