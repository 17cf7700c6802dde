#include "platform/windowserver/ServerCore.hpp"

// The displays as the screen list and the display facilities report them.
#include "platform/runloop/Clock.hpp"

namespace platform::ws {

std::vector<ScreenInfo> WindowServer::screens() {
    auto s = impl_->current();
    Screens sc = ws::screens(*s);
    const double now = Clock::wall();
    std::vector<ScreenInfo> out;
    for (auto& f : sc.list) {
        const Display& d = *f.display;
        ScreenInfo i;
        i.id = d.id;
        if (!d.noScreenNumber) i.screenNumber = d.id;
        if (!d.noUUID && !d.uuid.empty()) i.uuid = d.uuid;
        i.vendor = d.vendor;
        i.name = now < d.handshakeUntil ? "Unknown Display" : d.name;
        i.builtIn = d.builtIn;
        i.frame = d.frame;
        i.scale = d.scale;
        i.menuBarHeight = f.barHeight;
        i.primary = f.primary;
        i.mirrorOf = d.mirrorOf;
        double dock = f.primary ? kDockHeight : 0;
        i.visibleFrame = {d.frame.minX(), d.frame.minY() + dock, d.frame.width(), d.frame.height() - dock - f.barHeight};
        if (d.builtIn && d.notchWidth > 0) {
            double H = naturalBarHeight(d), a = (d.frame.width() - d.notchWidth) / 2;
            i.auxiliaryTopLeft = Rect{d.frame.minX(), d.frame.maxY() - H, a, H};
            i.auxiliaryTopRight = Rect{d.frame.maxX() - a, d.frame.maxY() - H, a, H};
            i.safeAreaTop = H;
        }
        out.push_back(i);
    }
    return out;
}

std::vector<WindowServer::OnlineDisplay> WindowServer::onlineDisplays() {
    auto s = impl_->current();
    std::vector<OnlineDisplay> out;
    for (auto* d : ws::screens(*s).online) out.push_back({d->id, d->vendor});
    return out;
}

std::optional<std::string> WindowServer::displayUUID(uint32_t id) {
    auto s = impl_->current();
    auto* d = s->display(id);
    if (!d || d->noUUID || d->uuid.empty()) return std::nullopt;
    return d->uuid;
}

uint32_t WindowServer::displayVendor(uint32_t id) {
    auto s = impl_->current();
    auto* d = s->display(id);
    return d ? d->vendor : 0;
}

uint32_t WindowServer::mainDisplayId() {
    auto s = impl_->current();
    auto sc = ws::screens(*s);
    return sc.primary() ? sc.primary()->display->id : 0;
}

bool WindowServer::anyDisplayMirrored() {
    auto s = impl_->current();
    for (auto* d : ws::screens(*s).online)
        if (d->mirrorOf) return true;
    return false;
}

bool WindowServer::displaysAsleep() { return ws::screens(*impl_->current()).asleep; }

} // namespace platform::ws
