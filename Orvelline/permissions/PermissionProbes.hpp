#pragma once
// Live readings of the privacy permissions, taken without any dialog, and
// the system prompts, shown only when they help (never in a tool run, never
// for a permission that already reads on). The trust check
// `QVPermissionProbes::accessibility()` stays with the census.
#include <optional>

namespace orv::QVPermissionProbes {

// Another app's on-screen window (layer 0 or none) shows its name; when no
// window decides, the screen-capture preflight.
bool screenRecording();
// Listening is not denied and a listen-only key tap can be made (and is
// removed at once).
bool canCreateListenOnlyEventTap();
// Some other regular app's first window answers its position over
// Accessibility (0.1 s per app); not trusted ends the search at once.
bool canReadOtherWindows();
// One of the files only Full Disk Access opens can be read.
bool fullDiskAccess();

void requestAccessibilityPrompt();
void requestScreenRecordingPrompt();
void requestPostEventPrompt();
void requestInputMonitoringPrompt();
// The system's Accessibility prompt, unconditionally.
void promptAccessibilityNow();

// The first minutes after a login or boot, when screen capture is not
// attempted: the photographs' own rule and its seconds.
extern const double screenCaptureSettleSeconds;
bool screenCaptureSettled();
bool screenCaptureSettled(double uptime, std::optional<double> sinceLogin);
// Seconds until settled, never negative; an unknown login counts from boot.
double screenCaptureSettleRemaining(double uptime, std::optional<double> sinceLogin);
// Seconds since the newest console login; none without one.
std::optional<double> secondsSinceLogin(double now);

} // namespace orv::QVPermissionProbes
