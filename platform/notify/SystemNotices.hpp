#pragma once
// Names of the notices the system posts on the in-process centres, and the
// wire names the simulated Mac's processes use between them.
namespace platform::notices {

// Default centre.
inline constexpr const char* userDefaultsDidChange = "NSUserDefaultsDidChangeNotification";
inline constexpr const char* systemClockDidChange = "NSSystemClockDidChangeNotification";
inline constexpr const char* systemTimeZoneDidChange = "NSSystemTimeZoneDidChangeNotification";
inline constexpr const char* calendarDayChanged = "NSCalendarDayChangedNotification";

// Default centre: a display was connected, moved, mirrored or its mode
// changed (the window server posts a burst of 3, 0.1 s apart).
inline constexpr const char* screenParametersDidChange = "NSApplicationDidChangeScreenParametersNotification";

// Default centre: the machine's appearance (light or dark), Increase
// Contrast or Reduce Motion changed; open views draw again.
inline constexpr const char* appearanceDidChange = "AppleInterfaceThemeChangedNotification";

// Workspace centre.
// Increase Contrast or Reduce Motion changed (the default centre also hears
// appearanceDidChange, so open views draw again).
inline constexpr const char* displayOptionsDidChange = "NSWorkspaceAccessibilityDisplayOptionsDidChangeNotification";
inline constexpr const char* didWake = "NSWorkspaceDidWakeNotification";
// Running applications (user info "pid", and "bundleId" when there is one).
inline constexpr const char* runningApplicationsDidChange = "NSWorkspaceRunningApplicationsDidChange";
inline constexpr const char* didLaunchApplication = "NSWorkspaceDidLaunchApplicationNotification";
inline constexpr const char* didTerminateApplication = "NSWorkspaceDidTerminateApplicationNotification";
inline constexpr const char* didActivateApplication = "NSWorkspaceDidActivateApplicationNotification";
inline constexpr const char* didDeactivateApplication = "NSWorkspaceDidDeactivateApplicationNotification";
inline constexpr const char* screensDidWake = "NSWorkspaceScreensDidWakeNotification";
// The person's login session became the active one again.
inline constexpr const char* sessionDidBecomeActive = "NSWorkspaceSessionDidBecomeActiveNotification";

// The simulated Mac's own wire names, between its processes on the
// distributed centre. What changed on the window server, so each process can
// post the notices above; a press on an item, for the process that owns it;
// posted events and tap notices, for the processes that listen.
inline constexpr const char* changedWire = "com.zentrova.simmac.changed";
inline constexpr const char* pressWire = "com.zentrova.simmac.press";
inline constexpr const char* eventWire = "com.zentrova.simmac.event";
inline constexpr const char* tapWire = "com.zentrova.simmac.tap";
// A person's pointer input over an app's window, for the process owning it.
inline constexpr const char* windowEventWire = "com.zentrova.simmac.window-event";
// A person picks in or dismisses a menu an app draws in its own window
// (user info "pid", "client", "title", "dismiss"), for that process.
inline constexpr const char* windowMenuWire = "com.zentrova.simmac.window-menu";
// Its answer, to the asker only: "taken" 1 when the pick reached a row that
// took it, else 0 and "error".
inline constexpr const char* windowMenuReplyWire = "com.zentrova.simmac.window-menu.reply";
// The system reopens a running app (a Dock click, a second open), for that process.
inline constexpr const char* reopenWire = "com.zentrova.simmac.reopen";
// The system asks a running app to quit (user info "pid"), for that process.
inline constexpr const char* quitWire = "com.zentrova.simmac.quit";
// A person's look at or pick in an app's main menu (`simmac mainmenu`), for
// that process; its answer goes back to the asker only.
inline constexpr const char* mainMenuWire = "com.zentrova.simmac.mainmenu";
inline constexpr const char* mainMenuReplyWire = "com.zentrova.simmac.mainmenu.reply";
// Asks a process (user info "pid") to publish its windows' controls as they
// are once the input before the request is handled; the answer, to the
// asker only, follows the write.
inline constexpr const char* controlsWire = "com.zentrova.simmac.controls";
inline constexpr const char* controlsReplyWire = "com.zentrova.simmac.controls.reply";
// A system event every process posts on its own centres (user info "kind":
// "wake", "active", "clock-changed" or "time-zone").
inline constexpr const char* systemEventWire = "com.zentrova.simmac.system-event";
// A person changed a privacy grant (`simmac grant|revoke|tccutil`), so an
// open permission prompt may have been answered.
inline constexpr const char* privacyWire = "com.zentrova.simmac.privacy";

} // namespace platform::notices
