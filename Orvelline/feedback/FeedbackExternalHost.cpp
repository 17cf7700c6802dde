#include "Orvelline/feedback/FeedbackExternalHost.hpp"

#include <cstdint>

#include "platform/ui/Application.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::FeedbackExternalHost {
namespace {

constexpr double kMinWidth = 280;
constexpr double kMinHeight = 120;

std::optional<int>& owner() {
    static std::optional<int> pid;
    return pid;
}

std::optional<double> number(const platform::Value& entry, const char* key) {
    const auto* v = entry.find(key);
    return v ? v->asDouble() : std::nullopt;
}

} // namespace

std::optional<int> ownerPID() { return owner(); }
void setOwnerPID(std::optional<int> pid) { owner() = pid; }

bool isHosting() { return owner().has_value(); }

std::optional<platform::Rect> ownerWindowFrame() {
    if (!owner()) return std::nullopt;
    const auto list = platform::ws::WindowServer::shared().windowList(platform::ws::kWindowListOnScreenOnly |
                                                                      platform::ws::kWindowListExcludeDesktopElements);
    const auto screens = platform::ui::Screen::screens();
    const double height = screens.empty() ? 0 : screens.front().frame().height();
    return frontWindowFrame(list, *owner(), height);
}

std::optional<platform::Rect> frontWindowFrame(const std::vector<platform::Value>& windowList, int ownerPID,
                                               double primaryScreenHeight) {
    for (const auto& entry : windowList) {
        const auto pid = entry.find("kCGWindowOwnerPID");
        const auto pidValue = pid ? pid->asInteger() : std::nullopt;
        if (!pidValue || int32_t(*pidValue) != ownerPID) continue;
        if (number(entry, "kCGWindowLayer") != 0.0) continue;
        if (const auto alpha = number(entry, "kCGWindowAlpha"); alpha && !(*alpha > 0)) continue;
        const auto* bounds = entry.find("kCGWindowBounds");
        if (!bounds || !bounds->asDictionary()) continue;
        const auto x = number(*bounds, "X"), y = number(*bounds, "Y");
        const auto w = number(*bounds, "Width"), h = number(*bounds, "Height");
        if (!x || !y || !w || !h || !(*w >= kMinWidth) || !(*h >= kMinHeight)) continue;
        return platform::Rect{*x, primaryScreenHeight - *y - *h, *w, *h};
    }
    return std::nullopt;
}

void returnToOwner() {
    if (!owner() || !platform::ws::WindowServer::shared().isRunning(*owner())) return;
    platform::ui::Application::shared().activateRunningApplication(*owner(), 0);
}

} // namespace orv::FeedbackExternalHost
