#include "Orvelline/glyphs/GlyphSetting.hpp"

#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/HangRecovery.hpp"
#include "platform/capture/Capture.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Feedback.hpp"

namespace orv {

std::optional<bool> GlyphSetting::override;

bool GlyphSetting::enabled() {
    if (override) return *override;
    return platform::Defaults::standard().getBool(enabledKey).value_or(true);
}

void ScreenGrant::request() {
    // Only the running app asks (asking adds it to the Screen Recording list);
    // a command-line run leaves a logged decision and nothing else.
    if (GlyphServices::requestScreenRecordingPrompt) {
        // The wired prompt reads a command-line run silently and says so.
        GlyphServices::requestScreenRecordingPrompt();
        if (!AccountGate::isOpen) return;
    } else {
        if (!AccountGate::isOpen) {
            platform::host::systemLog("Orvelline: a command-line run does not ask for Screen Recording; the app asks "
                                      "when it is open.");
            return;
        }
        platform::capture::request();
    }
    if (!platform::capture::preflight())
        (void)platform::ui::feedback::openURL(
            "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture");
    // The record counts the bar's items, read off the main thread.
    Census::menuBarItemsOffMain([](std::vector<BarItem> items) { (void)Permissions::refresh(int(items.size())); });
}

std::vector<std::string> ScreenGrant::relaunchArguments(const std::string& bundlePath) {
    return {"-c", "sleep 0.6; /usr/bin/open \"$1\"", "sh", bundlePath};
}

bool ScreenGrant::relaunch() {
    std::string bundle = platform::host::bundlePath().value_or("");
    if (bundle.empty()) bundle = platform::fs::dirName(platform::host::executablePath());
    platform::DetachedStart started;
    if (auto problem = HangRecovery::reopenProblem(bundle)) {
        started.reason = *problem;
    } else {
        platform::SpawnOptions o;
        o.executable = "/bin/sh";
        o.arguments = relaunchArguments(bundle);
        started = platform::startDetached(o);
    }
    if (!started.ok) {
        const std::string sentence =
            "Orvelline could not start its own relaunch (" + started.reason + "); quit and reopen it by hand.";
        EventLog::record("glyph.relaunch", sentence);
        platform::host::systemLog(sentence);
        return false;
    }
    EventLog::record("glyph.relaunch", "reopening in 0.6 s through " + bundle);
    platform::ui::Application::shared().terminate();
    return true;
}

} // namespace orv
