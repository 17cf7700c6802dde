#include "Orvelline/permissions/PermissionProbes.hpp"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "Orvelline/census/Census.hpp"
#include "Orvelline/glyphs/GlyphCapture.hpp"
#include "Orvelline/permissions/Permission.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/permissions/SurvivalCore.hpp"
#include "platform/accessibility/Accessibility.hpp"
#include "platform/capture/Capture.hpp"
#include "platform/events/Events.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::QVPermissionProbes {

namespace ws = platform::ws;
namespace ax = platform::ax;

const double screenCaptureSettleSeconds = GlyphCapture::screenCaptureSettleSeconds;

bool screenRecording() {
    const int self = platform::host::pid();
    const auto windows =
        ws::WindowServer::shared().windowList(ws::kWindowListOnScreenOnly | ws::kWindowListExcludeDesktopElements);
    for (const auto& w : windows) {
        const auto* owner = w.find("kCGWindowOwnerPID");
        const int64_t pid = owner ? owner->asInteger().value_or(-1) : -1;
        if (pid == self) continue;
        // A missing or unreadable layer counts as the normal layer.
        if (const auto* layer = w.find("kCGWindowLayer"))
            if (auto l = layer->asInteger(); l && *l != 0) continue;
        const auto* name = w.find("kCGWindowName");
        if (name && name->asString() && !name->asString()->empty()) return true;
    }
    return platform::capture::preflight();
}

bool canCreateListenOnlyEventTap() {
    if (listenEventDenied()) return false;
    namespace ev = platform::events;
    auto tap = ev::EventTap::create(ev::TapLocation::Session, ev::TapPlacement::Head, ev::TapOptions::ListenOnly,
                                    ev::maskBit(ev::EventType::KeyDown),
                                    [](ev::EventType, const ev::Event& e) { return std::optional<ev::Event>(e); });
    if (!tap) return false;
    tap->invalidate();
    return true;
}

bool canReadOtherWindows() {
    const int self = platform::host::pid();
    for (const auto& app : ws::WindowServer::shared().runningApps()) {
        if (app.pid <= 0 || app.pid == self || app.policy != ws::Policy::Regular) continue;
        ax::Element element = ax::Element::application(app.pid);
        ax::setMessagingTimeout(element, 0.1f);
        ax::AttrValue value;
        const ax::Error e = ax::copyAttributeValue(element, "AXWindows", value);
        if (e == ax::Error::APIDisabled) return false; // not trusted: no app will answer
        if (e != ax::Error::Success) continue;
        const auto* list = std::get_if<ax::ElementList>(&value);
        if (!list || list->empty()) continue;
        if (ax::pointAttribute(list->front(), "AXPosition")) return true;
    }
    return false;
}

bool fullDiskAccess() {
    static const char* const files[] = {"Library/Safari/Bookmarks.plist", "Library/Messages/chat.db",
                                        "Library/Safari/CloudTabs.db",
                                        "Library/Application Support/com.apple.TCC/TCC.db"};
    for (const char* f : files) {
        const int fd = ::open(platform::fs::join(platform::fs::home(), f).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::close(fd);
        return true;
    }
    return false;
}

void promptAccessibilityNow() { (void)ax::isProcessTrustedWithOptions(true); }

void requestAccessibilityPrompt() {
    QVPermissionWizard::askOnlyWhenMissing(Pane::accessibility, [] { return accessibility(); },
                                           promptAccessibilityNow, QVPermissionWizard::isToolRun());
}

void requestScreenRecordingPrompt() {
    QVPermissionWizard::askOnlyWhenMissing(
        Pane::screenRecording, [] { return screenRecording(); }, [] { (void)platform::capture::request(); },
        QVPermissionWizard::isToolRun());
}

void requestPostEventPrompt() {
    QVPermissionWizard::askOnlyWhenMissing(
        Pane::accessibility, [] { return platform::events::postEventPreflight(); },
        [] { (void)platform::events::postEventRequest(); }, QVPermissionWizard::isToolRun());
}

void requestInputMonitoringPrompt() {
    QVPermissionWizard::askOnlyWhenMissing(
        Pane::inputMonitoring,
        [] { return platform::privacy::access(platform::privacy::Service::ListenEvent) == platform::privacy::Access::Granted; },
        [] { (void)platform::events::listenEventRequest(); }, QVPermissionWizard::isToolRun());
}

bool screenCaptureSettled() { return GlyphCapture::screenCaptureSettled(); }

bool screenCaptureSettled(double uptime, std::optional<double> sinceLogin) {
    return GlyphCapture::screenCaptureSettled(uptime, sinceLogin);
}

double screenCaptureSettleRemaining(double uptime, std::optional<double> sinceLogin) {
    const double elapsed = sinceLogin ? std::min(uptime, *sinceLogin) : uptime;
    return std::max(0.0, screenCaptureSettleSeconds - elapsed);
}

std::optional<double> secondsSinceLogin(double now) { return QVSurvivalCore::secondsSinceLogin(now); }

} // namespace orv::QVPermissionProbes
