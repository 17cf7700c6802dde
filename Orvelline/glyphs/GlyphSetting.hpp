#pragma once
// The person's switch for icon photographs, the actions that get the Screen
// Recording grant and make it take effect, and the notice that photographs
// changed.
// `GlyphServices::requestScreenRecordingPrompt` is filled in `app/Wiring.cpp`.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv {

namespace GlyphSetting {
inline constexpr const char* enabledKey = "glyphsEnabled";
// Set only by tests and the glyphs self test to force the switch.
extern std::optional<bool> override;
bool enabled();
} // namespace GlyphSetting

// Posted on the default centre after a refresh stored photographs.
inline constexpr const char* orvellineGlyphsUpdated = "com.zentrova.orvelline.glyphsUpdated";

namespace GlyphServices {
// The system's Screen Recording prompt, asked only when it helps (never in a
// command-line run); wired by the app. Unwired: the prompt is asked directly.
inline std::function<void()> requestScreenRecordingPrompt;
} // namespace GlyphServices

namespace ScreenGrant {
// The running app asks for the grant (a logged prompt), opens the Screen
// Recording pane while it is still missing and re-probes the permission
// record; any other run only logs that it did not ask.
void request();
// The shell arguments that reopen `bundlePath` 0.6 s later; the path travels
// as its own argument, never inside the command text.
std::vector<std::string> relaunchArguments(const std::string& bundlePath);
// Starts the successor and terminates; when the successor cannot be started
// the app keeps running and says it must be reopened by hand. Answers
// whether termination was asked for.
bool relaunch();
} // namespace ScreenGrant

} // namespace orv
