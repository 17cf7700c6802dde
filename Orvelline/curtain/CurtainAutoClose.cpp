#include "Orvelline/curtain/CurtainAutoClose.hpp"

#include <cmath>

#include "Orvelline/conceal27/ButtonSide27.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/curtain/LogoLook.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::CurtainAutoClose {

using platform::Rect;

std::function<bool()> closeCurtain;

namespace {
platform::TimerId gTimer = 0;
std::optional<double> gDeadline;
std::optional<double> gOpenedAt;
} // namespace

bool isOn() {
    auto v = platform::Defaults::standard().get(key);
    return v && v->isBool() ? *v->asBool() : true;
}

void setOn(bool on) { platform::Defaults::standard().set(key, platform::Value(on)); }

Decision decide(bool open, bool enabled, bool onBar, bool menu, std::optional<double> deadline, double now,
                double delaySeconds) {
    if (!open || !enabled || onBar || menu) return {std::nullopt, false};
    const double d = deadline ? *deadline : now + delaySeconds;
    return {d, now >= d};
}

bool pointerOnBar(platform::Point p, const std::vector<Rect>& barRects) {
    for (auto& b : barRects) {
        const Rect band(b.minX(), b.minY(), b.width(), b.height() + 2);
        if (p.x >= band.minX() && p.x < band.maxX() && p.y >= band.minY() && p.y < band.maxY()) return true;
    }
    return false;
}

std::vector<Rect> bars(const std::vector<Window>& windows) {
    std::vector<Rect> out;
    for (auto& w : windows)
        if (w.layer == barLayer && !w.ownedByUs && w.frame.height() < 60) out.push_back(w.frame);
    return out;
}

bool menuOpen(const std::vector<Window>& windows, const std::vector<Rect>& barRects) {
    for (auto& w : windows) {
        if (w.ownedByUs || w.layer == menuLayer) return true;
        if (w.layer <= 0 || w.layer >= 1000 || w.layer == 24 || w.layer == 25) continue;
        for (auto& b : barRects)
            if (std::abs(w.frame.minY() - b.maxY()) <= 4 && w.frame.maxX() > b.minX() && w.frame.minX() < b.maxX() &&
                w.frame.height() < 1200)
                return true;
    }
    return false;
}

std::vector<Window> withoutStrip(const std::vector<Window>& windows, const std::optional<Rect>& strip) {
    if (!strip) return windows;
    std::vector<Window> out;
    for (auto& w : windows) {
        const bool isStrip = w.ownedByUs && std::abs(w.frame.minX() - strip->minX()) < 2 &&
                             std::abs(w.frame.minY() - strip->minY()) < 2 &&
                             std::abs(w.frame.width() - strip->width()) < 2;
        if (!isStrip) out.push_back(w);
    }
    return out;
}

void sync() {
    // No row panel exists under the bar yet, so only an open curtain counts.
    const bool should = Curtain::isEnabled() && isOn() && !Curtain::collapsed();
    if (should) {
        if (gTimer) return;
        gOpenedAt = platform::Clock::wall();
        gTimer = platform::MainLoop::schedule(0.5, true, [] { tick(); }, platform::TimerModes::Common, 0.1);
        return;
    }
    if (gTimer) platform::MainLoop::cancel(gTimer);
    gTimer = 0;
    gDeadline.reset();
    gOpenedAt.reset();
}

void tick() {
    if (ButtonSide27::tidying() || ButtonSide27::isRunning() || Curtain::heldOpenByRule) {
        gDeadline.reset();
        return;
    }
    auto& ws = platform::ws::WindowServer::shared();
    double primaryMaxY = 0;
    auto screens = ws.screens();
    if (!screens.empty()) primaryMaxY = screens.front().frame.maxY();
    const int self = platform::host::pid();
    std::vector<Window> windows;
    for (auto& v : ws.windowList(platform::ws::kWindowListOnScreenOnly | platform::ws::kWindowListExcludeDesktopElements)) {
        const auto* d = v.asDictionary();
        if (!d) continue;
        auto layerIt = d->find("kCGWindowLayer");
        if (layerIt == d->end() || !layerIt->second.asInteger()) continue;
        auto boundsIt = d->find("kCGWindowBounds");
        if (boundsIt == d->end() || !boundsIt->second.asDictionary()) continue;
        const auto* b = boundsIt->second.asDictionary();
        bool numbers = true;
        auto num = [&](const char* k) {
            auto it = b->find(k);
            if (it == b->end()) return 0.0;
            auto n = it->second.asDouble();
            if (!n) numbers = false;
            return n.value_or(0);
        };
        Window w;
        w.layer = int(*layerIt->second.asInteger());
        w.frame = Rect(num("X"), num("Y"), num("Width"), num("Height"));
        if (!numbers) continue;
        int owner = -1;
        if (auto it = d->find("kCGWindowOwnerPID"); it != d->end())
            if (auto n = it->second.asInteger()) owner = int(*n);
        w.ownedByUs = owner == self && w.layer != 24 && w.layer != 25 && w.frame.height() > 4;
        windows.push_back(w);
    }
    const std::optional<Rect> strip; // no row panel yet
    windows = withoutStrip(windows, strip);
    auto barRects = bars(windows);
    if (barRects.empty()) {
        const double thickness = platform::ui::StatusBar::system().thickness();
        for (auto& s : screens)
            barRects.push_back(Rect(s.frame.minX(), primaryMaxY - s.frame.maxY(), s.frame.width(),
                                    std::max(thickness, s.safeAreaTop)));
    }
    const platform::Point pointer = ws.pointer(); // already top-left based
    const double now = platform::Clock::wall();
    const bool open = Curtain::isEnabled() && !Curtain::collapsed();
    const Decision d = decide(open, isOn(), pointerOnBar(pointer, barRects), menuOpen(windows, barRects), gDeadline,
                              now, delay);
    gDeadline = d.deadline;
    if (!d.close) return;
    const double openFor = gOpenedAt ? now - *gOpenedAt : 0;
    if (gTimer) platform::MainLoop::cancel(gTimer);
    gTimer = 0;
    gDeadline.reset();
    if (!closeCurtain || !closeCurtain()) return;
    EventLog::record("curtain.autoClose", "closed " + std::to_string(int(delay)) +
                                              "s after the pointer left the menu bar (open " +
                                              std::to_string(int64_t(std::round(openFor))) + "s in all)");
    Stats::record("curtain.autoClose");
}

bool running() { return gTimer != 0; }
std::optional<double> deadline() { return gDeadline; }

void resetForTests() {
    if (gTimer) platform::MainLoop::cancel(gTimer);
    gTimer = 0;
    gDeadline.reset();
    gOpenedAt.reset();
    closeCurtain = nullptr;
}

} // namespace orv::CurtainAutoClose
