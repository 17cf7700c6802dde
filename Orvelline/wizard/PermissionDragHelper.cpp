#include "Orvelline/wizard/PermissionDragHelper.hpp"

#include "platform/windowserver/WindowServer.hpp"

namespace orv::QVPermissionDragHelper {

const std::vector<Pane>& Pane::allCases() {
    static const std::vector<Pane> all{accessibility, screenRecording, inputMonitoring, fullDiskAccess};
    return all;
}

std::optional<Pane> Pane::fromSettingsURL(const std::string& url) {
    for (const Pane& p : allCases())
        if (p.settingsURL() == url) return p;
    return std::nullopt;
}

std::optional<Pane> Pane::fromRawValue(const std::string& raw) {
    for (const Pane& p : allCases())
        if (p.rawValue() == raw) return p;
    return std::nullopt;
}

std::string Pane::rawValue() const {
    switch (value_) {
    case accessibility: return "accessibility";
    case screenRecording: return "screenRecording";
    case inputMonitoring: return "inputMonitoring";
    case fullDiskAccess: return "fullDiskAccess";
    }
    return {};
}

std::string Pane::settingsURL() const {
    const std::string privacy = "x-apple.systempreferences:com.apple.preference.security?Privacy_";
    switch (value_) {
    case accessibility: return privacy + "Accessibility";
    case screenRecording: return privacy + "ScreenCapture";
    case inputMonitoring: return privacy + "ListenEvent";
    case fullDiskAccess: return privacy + "AllFiles";
    }
    return {};
}

std::string Pane::title() const {
    switch (value_) {
    case accessibility:
        return platform::ws::WindowServer::shared().osMajor() >= 27 ? "Device Control and Data Access" : "Accessibility";
    case screenRecording: return "Screen Recording";
    case inputMonitoring: return "Input Monitoring";
    case fullDiskAccess: return "Full Disk Access";
    }
    return {};
}

} // namespace orv::QVPermissionDragHelper
