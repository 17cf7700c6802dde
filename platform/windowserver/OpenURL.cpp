#include "platform/windowserver/ServerCore.hpp"

// Opening an address: a System Settings address launches or brings forward
// System Settings with a window showing the pane the address names.
#include <algorithm>
#include <cctype>

namespace platform::ws {

using namespace core;

namespace {

constexpr const char* kSettingsScheme = "x-apple.systempreferences";

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

namespace core {

const std::vector<PrivacyPane>& privacyPanes() {
    static const std::vector<PrivacyPane> panes = {
        {"Accessibility", "Accessibility", "Accessibility"},
        {"ScreenCapture", "Screen & System Audio Recording", "ScreenCapture"},
        {"ListenEvent", "Input Monitoring", "ListenEvent"},
        {"AllFiles", "Full Disk Access", "FullDiskAccess"},
        {"Microphone", "Microphone", "Microphone"},
        {"Camera", "Camera", "Camera"},
        {"Automation", "Automation", "Automation"},
        {"LocationServices", "Location Services", "Location"},
        {"Calendars", "Calendars", "Calendars"},
        {"LocalNetwork", "Local Network", "LocalNetwork"},
    };
    return panes;
}

} // namespace core

std::string settingsPaneTitle(const std::string& url) {
    const size_t colon = url.find(':');
    const std::string pane = colon == std::string::npos ? std::string() : url.substr(colon + 1);
    static const std::pair<const char*, const char*> panes[] = {
        {"com.apple.LoginItems-Settings.extension", "Login Items & Extensions"},
        {"com.apple.Battery-Settings.extension", "Battery"},
        {"com.apple.BluetoothSettings", "Bluetooth"},
        {"com.apple.wifi-settings-extension", "Wi-Fi"},
    };
    const std::string security = "com.apple.preference.security";
    if (pane.rfind(security, 0) == 0) {
        const size_t q = pane.find("?Privacy_");
        if (q == std::string::npos) return "Privacy & Security";
        const std::string which = pane.substr(q + 9);
        for (const auto& p : core::privacyPanes())
            if (which == p.id) return std::string("Privacy & Security: ") + p.title;
        return "Privacy & Security: " + which;
    }
    for (auto& [id, title] : panes)
        if (pane == id) return title;
    return pane.empty() ? "System Settings" : pane;
}

std::optional<int> WindowServer::openURL(const std::string& url, std::string* error) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || lower(url.substr(0, colon)) != kSettingsScheme) {
        if (error) *error = "only System Settings addresses open an app here";
        return std::nullopt;
    }
    const std::string title = settingsPaneTitle(url);
    std::optional<int> pid;
    impl_->change([&](State& s, double now, Notes& n) {
        pid = launchLocked(s, kSettingsBundle, now, n, error);
        if (!pid) return false;
        auto* app = s.app(*pid);
        // Its window shows the pane, in front of the other apps' windows.
        auto win = std::find_if(s.windows.begin(), s.windows.end(),
                                [&](const Window& w) { return w.pid == *pid && w.layer == 0 && !w.clientNumber; });
        if (win == s.windows.end()) {
            Window fresh;
            fresh.id = s.nextWindowId++;
            fresh.pid = *pid;
            fresh.bounds = {300, 120, 715, 560};
            for (auto& w : app->spec.windows)
                if (w.layer == 0) fresh.bounds = w.bounds;
            s.windows.push_back(fresh);
            win = s.windows.end() - 1;
        }
        win->title = title;
        win->onScreen = true;
        win->order = s.nextOrder++;
        // Coming forward raises the app's windows, the pane's first of them.
        bringForward(s, *pid, n);
        return true;
    });
    return pid;
}

} // namespace platform::ws
