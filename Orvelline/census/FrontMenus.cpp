#include "Orvelline/census/FrontMenus.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "platform/accessibility/Accessibility.hpp"
#include "platform/windowserver/MenusRoom.hpp"

namespace orv::FrontMenus {

std::optional<platform::Rect> read() {
    namespace ax = platform::ax;
    // Each request is bounded to a few milliseconds: callers run on the main thread.
    constexpr float timeout = 0.004f;
    ax::AttrValue v;
    if (ax::copyAttributeValue(ax::Element::systemWide(), "AXFocusedApplication", v) != ax::Error::Success ||
        !std::holds_alternative<ax::Element>(v))
        return std::nullopt;
    auto app = std::get<ax::Element>(v);
    ax::setMessagingTimeout(app, timeout);
    if (ax::copyAttributeValue(app, "AXMenuBar", v) != ax::Error::Success || !std::holds_alternative<ax::Element>(v))
        return std::nullopt;
    auto bar = std::get<ax::Element>(v);
    ax::setMessagingTimeout(bar, timeout);
    if (ax::copyAttributeValue(bar, "AXChildren", v) != ax::Error::Success ||
        !std::holds_alternative<ax::ElementList>(v))
        return std::nullopt;
    auto titles = std::get<ax::ElementList>(v);
    if (titles.empty()) return std::nullopt;
    // The first and the last title bound them all.
    std::optional<platform::Rect> out;
    for (auto* e : {&titles.front(), &titles.back()}) {
        ax::setMessagingTimeout(*e, timeout);
        const auto at = ax::pointAttribute(*e, "AXPosition");
        const auto size = at ? ax::sizeAttribute(*e, "AXSize") : std::nullopt;
        if (!at || !size) return std::nullopt;
        const platform::Rect f{*at, *size};
        out = out ? out->unionWith(f) : f;
    }
    return out;
}

std::vector<bool> leftOut(const std::vector<platform::Rect>& frames, std::optional<platform::Rect> menus) {
    namespace room = platform::ws::MenusRoom;
    std::vector<bool> out(frames.size(), false);
    if (!menus) return out;
    auto onStrip = [&](const platform::Rect& f) { return f.width() > 0 && std::abs(f.midY() - menus->midY()) <= 12; };
    std::vector<size_t> shown;  // at or right of the system menu, leftmost first
    std::vector<size_t> past;   // wholly left of the system menu, nearest first
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto& f = frames[i];
        if (!onStrip(f)) continue;
        if (f.minX() >= menus->minX()) shown.push_back(i);
        else if (f.maxX() <= menus->minX()) past.push_back(i);
    }
    std::stable_sort(shown.begin(), shown.end(), [&](size_t a, size_t b) { return frames[a].minX() < frames[b].minX(); });
    std::stable_sort(past.begin(), past.end(), [&](size_t a, size_t b) { return frames[a].maxX() > frames[b].maxX(); });
    // Items keep a gap of a few points; the bar's end is just left of the system menu.
    constexpr double maxGap = 40;
    if (past.empty() || shown.empty() || frames[past.front()].maxX() < menus->minX() - maxGap) return out;
    // The items left out keep the gaps packing gave them, so the gap between
    // the two nearest is the one the nearest had beside the leftmost item
    // shown; with one left out, the gap right of that item tells it.
    const auto& nearest = frames[past.front()];
    std::optional<double> gap;
    if (past.size() > 1 && frames[past[1]].width() <= closedDividerWidth) {
        const double g = nearest.minX() - frames[past[1]].maxX();
        if (g >= 0 && g <= maxGap) gap = g;
    }
    if (!gap && shown.size() > 1) {
        const double g = frames[shown[1]].minX() - frames[shown[0]].maxX();
        if (g >= 0 && g <= maxGap) gap = g;
    }
    // macOS keeps the bar's order: once the nearest item past the end does not
    // fit beside the menus, it and the ones packed beyond it are left out.
    const double left = room::packedLeft(frames[shown.front()].minX(), gap.value_or(0), nearest.width());
    if (room::fits(left, menus->maxX())) return out;
    double edge = nearest.maxX();
    for (size_t i : past) {
        const auto& f = frames[i];
        // A closed divider, far wider than any icon, is the curtain: what lies
        // beyond it is behind the curtain.
        if (edge - f.maxX() > maxGap || f.width() > closedDividerWidth) break;
        out[i] = true;
        edge = f.minX();
    }
    return out;
}

std::vector<bool> leftOutNow(const std::vector<platform::Rect>& frames) {
    const bool anyPast = std::any_of(frames.begin(), frames.end(), [](const platform::Rect& f) {
        return f.width() > 0 && f.minX() < -1; // off screen, as the census reads it
    });
    if (!anyPast) return std::vector<bool>(frames.size(), false);
    return leftOut(frames, read());
}

} // namespace orv::FrontMenus
