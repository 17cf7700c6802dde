#include "Orvelline/census/FrontMenus.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "platform/accessibility/Accessibility.hpp"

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
    std::vector<bool> out(frames.size(), false);
    if (!menus) return out;
    auto onStrip = [&](const platform::Rect& f) { return f.width() > 0 && std::abs(f.midY() - menus->midY()) <= 12; };
    double shownLeft = INFINITY;
    std::vector<size_t> past; // wholly left of the system menu, nearest first
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto& f = frames[i];
        if (!onStrip(f)) continue;
        if (f.minX() >= menus->minX()) shownLeft = std::min(shownLeft, f.minX());
        else if (f.maxX() <= menus->minX()) past.push_back(i);
    }
    std::stable_sort(past.begin(), past.end(), [&](size_t a, size_t b) { return frames[a].maxX() > frames[b].maxX(); });
    // Items keep a gap of a few points; the bar's end is just left of the system menu.
    constexpr double gap = 40;
    if (past.empty() || frames[past.front()].maxX() < menus->minX() - gap) return out;
    // macOS keeps the bar's order: once the nearest item past the end does not
    // fit between the menus and the items shown, it and the ones beyond it are
    // left out, packed one after the other.
    if (shownLeft - menus->maxX() >= frames[past.front()].width() + gap / 2) return out;
    double edge = frames[past.front()].maxX();
    for (size_t i : past) {
        const auto& f = frames[i];
        // A closed divider, far wider than any icon, is the curtain: what lies
        // beyond it is behind the curtain.
        if (edge - f.maxX() > gap || f.width() > closedDividerWidth) break;
        out[i] = true;
        edge = f.minX();
    }
    return out;
}

} // namespace orv::FrontMenus
