#pragma once
// Haptic feedback, the system beep, accessibility announcements and opening
// addresses with the system. The simulated Mac has no trackpad actuator,
// speaker, screen reader or browser: each act is recorded, one line per act,
// in $ORV_SIMMAC/log (haptics.log, beeps.log, announcements.log,
// opened-urls.log) and counted in the process, so people and tests can see
// what the product asked for.
#include <string>
#include <vector>

namespace platform::ui {

enum class HapticPattern { Generic, Alignment, LevelChange };

namespace feedback {

// The default haptic performer, performing now.
void performHaptic(HapticPattern pattern = HapticPattern::Generic);
void beep();

// Asks the screen reader to speak `text` (an announcement posted on the
// application). Recorded as "<priority> <text>" in announcements.log. An
// empty text is not posted: false.
inline constexpr int announcementPriorityHigh = 90;
bool announce(const std::string& text, int priority = announcementPriorityHigh);

// Hands an address to the system. The simulated Mac records it and answers
// true for the schemes it has a handler for (http, https, mailto, the
// system settings' own scheme, and "sallowmere" while an installed app opens
// it); other schemes are refused (false) and recorded as refused. A System
// Settings address also launches or brings forward System Settings with a
// window showing the pane; a companion link starts the companion's model in
// the background (the tool below, which tests may map to a fixture).
// An address of a scheme a running app's bundle claims goes to that app
// only, through its socket, as the system's open-URLs event
// (platform/notify/AppEvents.hpp); never broadcast. The log shows the value
// of a "code" query item as "…". With no such app running, the app in
// ~/Applications or /Applications whose bundle claims it is started and gets the address once its socket
// is up (true at once); the log line is written then, or as refused when it
// is not up within `launchReadySeconds` of the process clock.
bool openURL(const std::string& url);
inline constexpr double launchReadySeconds = 20;
// Blocks until every address waiting for a started app is delivered or
// refused: for short-lived tools that open an address and then exit. False
// when one was refused since the last wait.
bool waitForPendingOpens();
inline constexpr const char* companionTool = "/Applications/Sallowmere.app/Contents/MacOS/sallowmere";

// What this process asked for since the last reset, oldest first: one entry
// per act ("haptic generic", "beep", "announce <text>", "open https://…",
// "refused foo:…").
std::vector<std::string> recorded();
int hapticCount();
int beepCount();
int announcementCount();
void resetForTests();

} // namespace feedback
} // namespace platform::ui
