#include "platform/windowserver/ServerCore.hpp"

// The window list, front to back, and the pop-up menu windows of the
// product's own processes.
#include <algorithm>

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/privacy/Privacy.hpp"

namespace platform::ws {

std::vector<WindowInfo> WindowServer::windows(uint32_t options) {
    const serverTime::Scope serverWork;
    auto v = impl_->view();
    auto& s = v->state;
    const BarLayout& L = v->layout;
    Screens sc = ws::screens(*s);
    auto ownerName = [&](int pid) -> std::string {
        if (pid == kWindowServerPid) return "Window Server";
        if (auto* a = s->app(pid)) return a->spec.name;
        return "";
    };
    int finderPid = 0, dockPid = 0;
    for (auto& a : s->running) {
        if (a.spec.bundleId == std::optional<std::string>("com.apple.finder")) finderPid = a.pid;
        if (a.spec.bundleId == std::optional<std::string>("com.apple.Dock")) dockPid = a.pid;
    }
    std::vector<WindowInfo> out;
    auto add = [&](uint32_t id, int pid, int layer, Rect b, bool on, std::string title, double alpha = 1,
                   std::string owner = {}) {
        WindowInfo w;
        w.number = id;
        w.ownerPid = pid;
        w.ownerName = owner.empty() ? ownerName(pid) : owner;
        w.layer = layer;
        w.bounds = b;
        w.onScreen = on;
        w.title = std::move(title);
        w.alpha = alpha;
        out.push_back(w);
    };
    // Windows the apps own, front to back by layer; the frontmost app first.
    std::vector<const Window*> own;
    for (auto& w : s->windows) own.push_back(&w);
    std::stable_sort(own.begin(), own.end(), [&](auto* a, auto* b) {
        if (a->layer != b->layer) return a->layer > b->layer;
        if (a->order != b->order) return a->order > b->order;
        bool fa = a->pid == s->frontmostPid, fb = b->pid == s->frontmostPid;
        if (fa != fb) return fa;
        return a->id > b->id;
    });
    auto ownAtOrAbove = [&](int layer, size_t& k) {
        while (k < own.size() && own[k]->layer >= layer) {
            auto* w = own[k++];
            add(w->id, w->pid, w->layer, w->bounds, w->onScreen && !sc.asleep, w->title, w->alpha, w->ownerName);
            out.back().kind = w->kind;
            out.back().clientNumber = w->clientNumber;
            out.back().drawn = !w->picture.empty();
        }
    };
    size_t k = 0;
    ownAtOrAbove(26, k);
    // Status-item windows (layer 25), in bar order.
    for (auto& li : L.items) {
        auto& it = s->items[li.index];
        add(it.windowId, it.pid, kStatusWindowLayer, li.window, li.windowOnScreen, "", 1);
    }
    ownAtOrAbove(25, k);
    // One menu bar per listed display (layer 24); ids below 100 are the window server's.
    uint32_t sysId = 1;
    for (auto& f : sc.list) {
        add(sysId++, kWindowServerPid, kMainMenuWindowLayer,
            {f.global.minX(), f.global.minY(), f.global.width(), f.barHeight}, f.barHeight > 0, "Menubar");
    }
    ownAtOrAbove(21, k);
    if (dockPid && sc.primary()) {
        auto& g = sc.primary()->global;
        add(sysId + 20, dockPid, 20, {g.minX(), g.maxY() - kDockHeight, g.width(), kDockHeight}, true, "Dock");
    }
    ownAtOrAbove(-1000, k);
    for (auto& f : sc.list) {
        if (finderPid) add(40 + f.display->id, finderPid, kDesktopIconLayer, f.global, true, "");
        add(60 + f.display->id, kWindowServerPid, kDesktopPictureLayer, f.global, true, "Desktop Picture");
    }
    ownAtOrAbove(INT32_MIN, k);
    std::vector<WindowInfo> kept;
    for (auto& w : out) {
        if ((options & kWindowListOnScreenOnly) && !w.onScreen) continue;
        if ((options & kWindowListExcludeDesktopElements) && w.layer < 0) continue;
        kept.push_back(w);
    }
    return kept;
}

std::vector<Value> WindowServer::windowList(uint32_t options) {
    const serverTime::Scope serverWork;
    const bool names = privacy::screenCaptureHonoured();
    const int self = host::pid();
    std::vector<Value> out;
    for (auto& w : windows(options)) {
        ValueDict d;
        d["kCGWindowNumber"] = Value::numberInt(w.number);
        d["kCGWindowOwnerPID"] = Value::numberInt(w.ownerPid);
        d["kCGWindowOwnerName"] = Value(w.ownerName);
        d["kCGWindowLayer"] = Value::numberInt(w.layer);
        d["kCGWindowBounds"] = Value(ValueDict{{"X", Value::numberReal(w.bounds.minX())},
                                               {"Y", Value::numberReal(w.bounds.minY())},
                                               {"Width", Value::numberReal(w.bounds.width())},
                                               {"Height", Value::numberReal(w.bounds.height())}});
        d["kCGWindowAlpha"] = Value::numberReal(w.alpha);
        d["kCGWindowIsOnscreen"] = Value(w.onScreen);
        if (names || w.ownerPid == self) d["kCGWindowName"] = Value(w.title);
        out.push_back(Value(std::move(d)));
    }
    if (state()->knobs.windowListGarbage) {
        out.push_back(Value(ValueDict{{"kCGWindowNumber", Value("seven")}, {"kCGWindowLayer", Value::numberInt(25)}}));
        out.push_back(Value(ValueDict{{"kCGWindowNumber", Value::numberInt(9999)},
                                      {"kCGWindowLayer", Value::numberInt(25)},
                                      {"kCGWindowBounds", Value("not a rectangle")}}));
        out.push_back(Value(ValueDict{{"kCGWindowOwnerPID", Value(true)}}));
        out.push_back(Value("not a dictionary"));
    }
    return out;
}

void WindowServer::closeMenus() {
    impl_->change([](State& s, double, Notes&) {
        return std::erase_if(s.windows, [](const Window& w) { return w.kind == "menu"; }) > 0;
    });
}

std::optional<uint32_t> WindowServer::openMenuWindow(int pid, Rect bounds) {
    std::optional<uint32_t> id;
    impl_->change([&](State& s, double, Notes&) {
        if (!s.app(pid)) return false;
        std::erase_if(s.windows, [](const Window& w) { return w.kind == "menu"; });
        Window menu;
        menu.id = s.nextWindowId++;
        menu.pid = pid;
        menu.layer = kPopUpMenuWindowLayer;
        menu.kind = "menu";
        menu.bounds = bounds;
        s.windows.push_back(menu);
        id = menu.id;
        return true;
    });
    return id;
}

bool WindowServer::windowExists(uint32_t number) {
    auto s = impl_->current();
    return std::any_of(s->windows.begin(), s->windows.end(), [&](const Window& w) { return w.id == number; });
}

void WindowServer::closeWindow(uint32_t number) {
    std::string picture;
    impl_->change([&](State& s, double, Notes&) {
        for (auto& w : s.windows)
            if (w.id == number) picture = w.picture;
        if (s.grabWindow == number) s.grabWindow = 0;
        return std::erase_if(s.windows, [&](const Window& w) { return w.id == number; }) > 0;
    });
    if (!picture.empty()) fs::removeFile(fs::join(fs::simmacRoot(), picture));
}

} // namespace platform::ws
