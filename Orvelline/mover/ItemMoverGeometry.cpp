// Which window holds an icon, where to drop, when an item has landed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Orvelline/mover/ItemMover.hpp"
#include "platform/accessibility/Accessibility.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::ItemMover {

using platform::Rect;

const char* rawValue(Side side) { return side == Side::leftOf ? "leftOf" : "rightOf"; }

std::optional<Side> side(const std::string& raw) {
    if (raw == "leftOf") return Side::leftOf;
    if (raw == "rightOf") return Side::rightOf;
    return std::nullopt;
}

const char* rawValue(Route route) {
    switch (route) {
    case Route::relay: return "relay";
    case Route::windowOwner: return "windowOwner";
    case Route::itemApp: return "itemApp";
    case Route::session: return "session";
    case Route::pointer: return "pointer";
    }
    return "";
}

std::optional<Route> route(const std::string& raw) {
    for (Route r : allRoutes)
        if (raw == rawValue(r)) return r;
    return std::nullopt;
}

namespace {

std::optional<int64_t> integerIn(const platform::Value* v, int64_t lo, int64_t hi) {
    if (!v) return std::nullopt;
    auto i = v->asInteger();
    if (!i || *i < lo || *i > hi) return std::nullopt;
    return i;
}

std::optional<Rect> rectOf(const platform::Value* v) {
    if (!v || !v->asDictionary()) return std::nullopt;
    double part[4];
    const char* keys[4] = {"X", "Y", "Width", "Height"};
    for (int i = 0; i < 4; ++i) {
        const platform::Value* p = v->find(keys[i]);
        auto d = p ? p->asDouble() : std::nullopt;
        if (!d) return std::nullopt;
        part[i] = *d;
    }
    return Rect(part[0], part[1], part[2], part[3]);
}

} // namespace

std::vector<LiveWindow> liveWindows() {
    std::vector<LiveWindow> out;
    for (const platform::Value& entry :
         platform::ws::WindowServer::shared().windowList(platform::ws::kWindowListOnScreenOnly)) {
        if (!entry.asDictionary()) continue;
        auto number = integerIn(entry.find("kCGWindowNumber"), 0, std::numeric_limits<uint32_t>::max());
        auto pid = integerIn(entry.find("kCGWindowOwnerPID"), std::numeric_limits<int32_t>::min(),
                             std::numeric_limits<int32_t>::max());
        auto layer = integerIn(entry.find("kCGWindowLayer"), std::numeric_limits<int64_t>::min(),
                               std::numeric_limits<int64_t>::max());
        auto bounds = rectOf(entry.find("kCGWindowBounds"));
        if (!number || !pid || !layer || !bounds) continue;
        out.push_back({uint32_t(*number), int32_t(*pid), *layer, *bounds});
    }
    return out;
}

std::optional<Rect> frame(const platform::ax::Element& element) {
    platform::ax::Element el = element;
    platform::ax::setMessagingTimeout(el, Census::perAppTimeout);
    platform::ax::AttrValue position, size;
    if (platform::ax::copyAttributeValue(el, "AXPosition", position) != platform::ax::Error::Success) return std::nullopt;
    if (platform::ax::copyAttributeValue(el, "AXSize", size) != platform::ax::Error::Success) return std::nullopt;
    const auto* p = std::get_if<platform::Point>(&position);
    const auto* s = std::get_if<platform::Size>(&size);
    if (!p || !s) return std::nullopt;
    return Rect(*p, *s);
}

bool holds(Rect window, Rect icon) {
    return std::abs(window.midY() - icon.midY()) <= 12 && icon.minX() >= window.minX() - 3 &&
           icon.maxX() <= window.maxX() + 3 && std::abs(window.midX() - icon.midX()) <= 4 &&
           window.width() - icon.width() <= 24;
}

std::optional<WindowMatch> window(Rect icon, const std::vector<Rect>& others, const std::vector<LiveWindow>& windows) {
    const LiveWindow* candidate = nullptr;
    for (const LiveWindow& w : windows) {
        if (w.layer != statusLevel || !holds(w.bounds, icon)) continue;
        if (candidate) return std::nullopt; // ambiguous
        candidate = &w;
    }
    if (!candidate) return std::nullopt;
    const Rect& b = candidate->bounds;
    for (const Rect& other : others) {
        if (!(other.width() > 0)) continue;
        // Another icon sits in that window, so it cannot be this icon's.
        if (std::abs(other.midY() - b.midY()) <= 12 && other.midX() > b.minX() && other.midX() < b.maxX())
            return std::nullopt;
    }
    return WindowMatch{candidate->id, candidate->pid};
}

bool sameStrip(Rect a, Rect b, double tolerance) { return std::abs(a.midY() - b.midY()) <= tolerance; }

bool agree(Rect a, Rect b) {
    return std::abs(a.minX() - b.minX()) <= 1 && std::abs(a.minY() - b.minY()) <= 1 &&
           std::abs(a.width() - b.width()) <= 1;
}

platform::Point dropPoint(Rect neighbor, Side side) {
    return side == Side::rightOf ? platform::Point{neighbor.maxX() - 1, neighbor.midY()}
                                 : platform::Point{neighbor.minX() + 1, neighbor.midY()};
}

bool landed(Rect item, Rect neighbor, Side side, double reach) {
    if (side == Side::rightOf) return item.minX() >= neighbor.maxX() - 2 && item.minX() <= neighbor.maxX() + reach;
    return item.maxX() <= neighbor.minX() + 2 && item.maxX() >= neighbor.minX() - reach;
}

double landingReach(std::optional<double> gap) {
    if (!gap || !std::isfinite(*gap)) return 10;
    return std::max(10.0, std::clamp(*gap, 0.0, 64.0) + 2);
}

std::optional<double> gapLeftOf(Rect right, const std::vector<Rect>& frames) {
    std::optional<double> nearest;
    for (const Rect& f : frames) {
        if (!(f.width() > 0) || !sameStrip(f, right, 12) || f.maxX() > right.minX() + 0.5) continue;
        if (!nearest || f.maxX() > *nearest) nearest = f.maxX();
    }
    if (!nearest) return std::nullopt;
    return std::max(0.0, right.minX() - *nearest);
}

bool usePointerRoute(bool windowFound, bool framesAgree) { return !windowFound && framesAgree; }

} // namespace orv::ItemMover
