#include "platform/windowserver/ServerCore.hpp"

// The windows of the product's own processes: each publishes its frame,
// level, alpha and order, and its drawn picture whenever it draws; a person's
// pointer input over one of them goes back to its process.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/fs/Fs.hpp"

namespace platform::ws {

using namespace core;

namespace {

bool isDrag(int type) { return type == 6 || type == 7 || type == 27; }
bool isRelease(int type) { return type == 2 || type == 4 || type == 26; }
bool isDown(int type) { return type == 1 || type == 3 || type == 25; }

std::string picturePathFor(uint32_t number) { return "art/window-" + std::to_string(number) + ".png"; }

} // namespace

namespace core {

const Window* pointerWindowAt(const State& s, const BarLayout& L, Point at) {
    const Window* best = nullptr;
    for (auto& w : s.windows) {
        // The other apps' windows (a fixture's, System Settings') take the
        // pointer too, so a window under one of them gets none of it.
        const bool otherApps = !w.clientNumber && ((w.kind == "app" && w.layer >= 0 && w.layer < kMainMenuWindowLayer) ||
                                                   w.kind == "prompt");
        if ((!w.clientNumber && !otherApps) || !w.onScreen || w.ignoresMouse || !w.bounds.contains(at)) continue;
        // The bar and its items lie over any window below their levels.
        if (w.layer < kStatusWindowLayer && L.present && L.inBand(at)) continue;
        if (!best || w.layer > best->layer || (w.layer == best->layer && w.order > best->order)) best = &w;
    }
    return best;
}

uint32_t windowForInput(const State& s, uint32_t& grabWindow, const BarLayout& L, int type, Point at) {
    if (!isMouseType(type) && type != 22) return 0;
    if (grabWindow && (isDrag(type) || isRelease(type))) {
        const uint32_t grab = grabWindow;
        if (isRelease(type)) grabWindow = 0;
        auto it = std::find_if(s.windows.begin(), s.windows.end(), [&](const Window& w) { return w.id == grab; });
        return it == s.windows.end() ? 0 : grab;
    }
    const Window* best = pointerWindowAt(s, L, at);
    const uint32_t hit = best && best->clientNumber ? best->id : 0;
    if (isDown(type)) grabWindow = hit;
    return hit;
}

} // namespace core

std::optional<uint32_t> WindowServer::publishWindow(const WindowPublication& p, std::string* error) {
    if (!p.clientNumber) {
        if (error) *error = "a published window needs its process's own number";
        return std::nullopt;
    }
    std::optional<uint32_t> id;
    impl_->change([&](State& s, double, Notes&) {
        if (!s.app(p.pid)) {
            if (error) *error = "no app runs with pid " + std::to_string(p.pid);
            return false;
        }
        auto it = std::find_if(s.windows.begin(), s.windows.end(),
                               [&](const Window& w) { return w.pid == p.pid && w.clientNumber == p.clientNumber; });
        Window* w = nullptr;
        const bool raised = it != s.windows.end() && p.raise;
        if (it == s.windows.end()) {
            // A menu replaces any menu still up, as a press would close it.
            if (p.kind == "menu") std::erase_if(s.windows, [](const Window& x) { return x.kind == "menu"; });
            Window fresh;
            fresh.id = s.nextWindowId++;
            fresh.pid = p.pid;
            fresh.clientNumber = p.clientNumber;
            fresh.order = s.nextOrder++;
            s.windows.push_back(fresh);
            w = &s.windows.back();
        } else {
            w = &*it;
            if (p.raise) w->order = s.nextOrder++;
        }
        w->bounds = p.bounds;
        w->layer = p.layer;
        w->alpha = std::clamp(p.alpha, 0.0, 1.0);
        w->title = p.title;
        w->kind = p.kind;
        w->ignoresMouse = p.ignoresMouse;
        w->onScreen = true;
        id = w->id;
        // An app that is not in front orders its windows again among its
        // own: the front app's windows at that level stay above them.
        if (raised && p.kind != "menu" && s.frontmostPid != p.pid && s.app(s.frontmostPid)) {
            std::vector<Window*> front;
            for (auto& x : s.windows)
                if (x.pid == s.frontmostPid && x.layer == p.layer && x.kind != "menu") front.push_back(&x);
            std::stable_sort(front.begin(), front.end(), [](const Window* a, const Window* b) { return a->order < b->order; });
            for (Window* x : front) x->order = s.nextOrder++;
        }
        return true;
    });
    return id;
}

Outcome WindowServer::setWindowPicture(uint32_t number, const std::string& png) {
    if (!windowExists(number)) return Outcome::failure("no window " + std::to_string(number));
    const std::string rel = picturePathFor(number);
    auto w = fs::writeAtomic(fs::join(fs::simmacRoot(), rel), png, 0600, fs::Durability::ReplacedOnly);
    if (!w) return Outcome::failure(w.error);
    bool found = false;
    impl_->change([&](State& s, double, Notes&) {
        for (auto& win : s.windows)
            if (win.id == number) {
                found = true;
                if (win.picture == rel) return false;
                win.picture = rel;
                return true;
            }
        return false;
    });
    if (!found) {
        // Closed while the picture was on its way.
        fs::removeFile(fs::join(fs::simmacRoot(), rel));
        return Outcome::failure("no window " + std::to_string(number));
    }
    return Outcome::success();
}

std::optional<std::string> WindowServer::windowPicturePath(uint32_t number) {
    auto s = impl_->current();
    for (auto& w : s->windows)
        if (w.id == number && !w.picture.empty()) return fs::join(fs::simmacRoot(), w.picture);
    return std::nullopt;
}

std::optional<WindowInfo> WindowServer::appWindowAt(Point global) {
    const serverTime::Scope serverWork;
    auto v = impl_->view();
    uint32_t noGrab = 0;
    const uint32_t hit = windowForInput(*v->state, noGrab, v->layout, 5, global);
    if (!hit) return std::nullopt;
    for (auto& w : windows())
        if (w.number == hit) return w;
    return std::nullopt;
}

std::optional<WindowInfo> WindowServer::frontWindowAt(Point global) {
    const serverTime::Scope serverWork;
    auto v = impl_->view();
    const Window* best = pointerWindowAt(*v->state, v->layout, global);
    if (!best) return std::nullopt;
    const uint32_t hit = best->id;
    for (auto& w : windows())
        if (w.number == hit) return w;
    return std::nullopt;
}

void WindowServer::setWindowEventHandler(std::function<void(const WindowEventRecord&)> handler) {
    std::lock_guard lk(impl_->handlerMu);
    impl_->windowHandler = std::move(handler);
}

} // namespace platform::ws
