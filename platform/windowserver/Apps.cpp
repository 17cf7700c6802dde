#include "platform/windowserver/ServerCore.hpp"

// Running applications: the registry, launch and quit, activation, the
// product's own processes.
#include <algorithm>
#include <csignal>

#include "platform/fs/Fs.hpp"
#include "platform/windowserver/OwnerPrefs.hpp"

namespace platform::ws {

namespace core {

void dropApp(State& s, int pid, double now, Notes& notes, bool keepAlive) {
    auto* app = s.app(pid);
    if (!app) return;
    std::string key = appKey(app->spec);
    bool regular = app->spec.policy == Policy::Regular;
    bool kept = keepAlive && app->spec.keptAlive;
    auto bundle = app->spec.bundleId;
    if (bundle && *bundle == "com.apple.controlcenter" && s.knobs.controlCenterIgnoresWrites)
        for (const auto& i : s.items)
            if (i.pid == pid && !i.module.empty()) prefs::putControlCenterModule(i.module, i.visible);
    std::erase_if(s.items, [&](const StatusItem& i) { return i.pid == pid; });
    std::erase_if(s.windows, [&](const Window& w) { return w.pid == pid; });
    notes.dropped = true;
    if (!isSimulatedPid(pid)) notes.gone.push_back(pid);
    if (s.drag && !std::any_of(s.items.begin(), s.items.end(), [&](auto& i) { return i.serial == s.drag->serial; }))
        s.drag.reset();
    for (auto& a : s.assertions)
        if (a.pid == pid && a.state != "invalid") a.state = "invalid";
    if (pid == s.agentPid) {
        s.agentPid = 0;
        for (auto& a : s.assertions) a.state = "invalid";
    }
    std::erase_if(s.running, [&](const RunningApp& a) { return a.pid == pid; });
    notes.apps = true;
    if (regular) notes.terminated.push_back({pid, bundle});
    if (kept) {
        s.pending.push_back({key, now + kRestartDelay});
        notes.pendingLaunch = true;
    }
    if (s.frontmostPid == pid) {
        s.frontmostPid = 0;
        for (auto& a : s.running)
            if (a.spec.bundleId && *a.spec.bundleId == "com.apple.finder") s.frontmostPid = a.pid;
        if (!s.frontmostPid)
            for (auto& a : s.running)
                if (a.spec.policy == Policy::Regular) {
                    s.frontmostPid = a.pid;
                    break;
                }
        if (auto* f = s.app(s.frontmostPid)) {
            const int next = f->pid;
            s.frontmostPid = 0;
            bringForward(s, next, notes);
        }
    }
}

std::optional<int> launchLocked(State& s, const std::string& key, double now, Notes& notes, std::string* error) {
    if (auto* r = s.appByKey(key)) return r->pid;
    auto* spec = s.installedApp(key);
    if (!spec) {
        if (error) *error = "no installed app is called " + key;
        return std::nullopt;
    }
    RunningApp app;
    app.pid = s.nextPid++;
    app.spec = *spec;
    app.launchDate = now;
    app.parentPid = 1;
    app.responsiblePid = app.pid;
    s.running.push_back(app);
    RunningApp& r = s.running.back();
    for (auto& w : spec->windows) {
        Window win;
        win.id = s.nextWindowId++;
        win.pid = r.pid;
        win.layer = w.layer;
        win.bounds = w.bounds;
        win.title = w.title;
        s.windows.push_back(win);
    }
    const int pid = r.pid;
    const auto items = spec->items;
    for (auto& i : items) createItemLocked(s, *s.app(pid), i, now);
    if (spec->bundleId && *spec->bundleId == "com.apple.MenuBarAgent") s.agentPid = pid;
    notes.apps = true;
    if (spec->policy == Policy::Regular) notes.launched.push_back({pid, spec->bundleId});
    return pid;
}

bool bringForward(State& s, int pid, Notes& notes) {
    auto* app = s.app(pid);
    if (!app || s.frontmostPid == pid) return false;
    if (auto* old = s.app(s.frontmostPid)) notes.deactivated = {{old->pid, old->spec.bundleId}};
    s.frontmostPid = pid;
    notes.activated = {{pid, app->spec.bundleId}};
    std::vector<Window*> mine;
    for (auto& w : s.windows)
        if (w.pid == pid && w.kind != "menu" && w.layer >= 0 && w.layer < kMainMenuWindowLayer) mine.push_back(&w);
    std::stable_sort(mine.begin(), mine.end(), [](const Window* a, const Window* b) { return a->order < b->order; });
    for (Window* w : mine) w->order = s.nextOrder++;
    return true;
}

// Drops dead processes of the product and runs launches that fell due.
bool materialize(State& s, double now, Notes& notes) {
    bool changed = false;
    std::vector<int> dead;
    for (auto& a : s.running)
        if (!isSimulatedPid(a.pid) && !pidAlive(a.pid)) dead.push_back(a.pid);
    for (int pid : dead) {
        dropApp(s, pid, now, notes, false);
        changed = true;
    }
    std::vector<PendingLaunch> due;
    std::erase_if(s.pending, [&](const PendingLaunch& p) {
        if (p.at > now) return false;
        due.push_back(p);
        return true;
    });
    for (auto& p : due) {
        launchLocked(s, p.key, p.at, notes, nullptr);
        changed = true;
    }
    return changed;
}

bool needsMaterialize(const State& s, double now) {
    for (auto& p : s.pending)
        if (p.at <= now) return true;
    for (auto& a : s.running)
        if (!isSimulatedPid(a.pid) && !pidAlive(a.pid)) return true;
    return false;
}

} // namespace core

using namespace core;

std::vector<AppInfo> WindowServer::runningApps() {
    const serverTime::Scope serverWork;
    auto s = impl_->current();
    std::vector<const RunningApp*> apps;
    for (auto& a : s->running) apps.push_back(&a);
    std::stable_sort(apps.begin(), apps.end(), [](auto* a, auto* b) {
        return a->launchDate.value_or(0) < b->launchDate.value_or(0);
    });
    std::vector<AppInfo> out;
    for (auto* a : apps) out.push_back(infoOf(*s, *a));
    return out;
}

std::optional<AppInfo> WindowServer::app(int pid) {
    const serverTime::Scope serverWork;
    auto s = impl_->current();
    if (auto* a = s->app(pid)) return infoOf(*s, *a);
    return std::nullopt;
}

std::optional<AppInfo> WindowServer::frontmostApp() {
    auto s = impl_->current();
    if (auto* a = s->app(s->frontmostPid)) return infoOf(*s, *a);
    return std::nullopt;
}

std::vector<AppSpec> WindowServer::installedApps() { return impl_->current()->installed; }

std::optional<AppSpec> WindowServer::installedApp(const std::string& bundleId) {
    auto s = impl_->current();
    if (auto* a = s->installedApp(bundleId)) return *a;
    return std::nullopt;
}

std::vector<WindowServer::DockTile> WindowServer::dockTiles() {
    static const std::string finder = "com.apple.finder";
    const auto apps = runningApps();
    std::vector<DockTile> out;
    DockTile first{"Finder", finder, "#808080", std::nullopt};
    if (auto spec = installedApp(finder)) {
        first.name = spec->name;
        first.iconColor = spec->iconColor;
    }
    for (const auto& a : apps)
        if (a.bundleId == finder) {
            first.name = a.name;
            first.iconColor = a.iconColor;
            first.app = a;
        }
    out.push_back(first);
    for (const auto& a : apps)
        if (a.policy == Policy::Regular && a.bundleId != finder)
            out.push_back({a.name, a.bundleId.value_or("-"), a.iconColor, a});
    return out;
}

std::optional<std::string> WindowServer::appForURLScheme(const std::string& scheme) {
    auto s = impl_->current();
    for (auto& a : s->installed)
        for (auto& sch : a.urlSchemes)
            if (sch == scheme) return appKey(a);
    return std::nullopt;
}

bool WindowServer::isRunning(int pid) { return impl_->current()->app(pid) != nullptr; }

// ---------------------------------------------------------------------------
// Apps.

std::optional<int> WindowServer::launch(const std::string& key, std::string* error) {
    std::optional<int> pid;
    impl_->change([&](State& s, double now, Notes& n) {
        bool was = s.appByKey(key) != nullptr;
        pid = launchLocked(s, key, now, n, error);
        return pid && !was;
    });
    if (!pid) pid = [&]() -> std::optional<int> {
        const auto current = state();
        if (auto* a = current->appByKey(key)) return a->pid;
        return std::nullopt;
    }();
    return pid;
}

Outcome WindowServer::quit(int pid) {
    bool found = false;
    impl_->change([&](State& s, double now, Notes& n) {
        if (!s.app(pid)) return false;
        found = true;
        dropApp(s, pid, now, n, true);
        return true;
    });
    return found ? Outcome::success() : Outcome::failure("no app runs with pid " + std::to_string(pid));
}

Outcome WindowServer::quitApp(const std::string& key) {
    auto s = state();
    auto* a = s->appByKey(key);
    if (!a) return Outcome::failure(key + " is not running");
    return quit(a->pid);
}

std::optional<int> WindowServer::relaunch(const std::string& key, std::string* error) {
    std::optional<int> pid;
    impl_->change([&](State& s, double now, Notes& n) {
        if (auto* a = s.appByKey(key)) {
            dropApp(s, a->pid, now, n, false);
        }
        pid = launchLocked(s, key, now, n, error);
        return true;
    });
    return pid;
}

bool WindowServer::signal(int pid, int sig) {
    if (!isSimulatedPid(pid)) return false;
    if (sig == 0) return isRunning(pid);
    if (sig != SIGTERM && sig != SIGKILL && sig != SIGINT && sig != SIGHUP) return isRunning(pid);
    const auto s = state();
    const auto* a = s->app(pid);
    if (!a) return false;
    const std::string& stays = sig == SIGKILL ? s->knobs.ignoresForcedQuit : s->knobs.ignoresPoliteQuit;
    if (!stays.empty() && a->spec.bundleId == stays) return true; // delivered, and ignored
    return bool(quit(pid));
}

Outcome WindowServer::restartControlCenter() { return quitApp("com.apple.controlcenter"); }

Outcome WindowServer::activate(int pid) {
    Outcome out = Outcome::failure("no app runs with pid " + std::to_string(pid));
    impl_->change([&](State& s, double, Notes& n) {
        auto* a = s.app(pid);
        if (!a) return false;
        if (a->spec.policy == Policy::Prohibited) {
            out = Outcome::failure(a->spec.name + " cannot become the front app");
            return false;
        }
        out = Outcome::success();
        return bringForward(s, pid, n);
    });
    return out;
}

Outcome WindowServer::registerProcess(const ProcessInfo& info) {
    if (info.pid <= 0 || isSimulatedPid(info.pid)) return Outcome::failure("a real process id is needed");
    if (info.executablePath.empty() && !info.bundlePath)
        return Outcome::failure("a process needs an executable path or a bundle path");
    impl_->change([&](State& s, double now, Notes& n) {
        AppSpec spec;
        spec.bundleId = info.bundleId;
        spec.name = info.name;
        spec.bundlePath = info.bundlePath;
        spec.executablePath = info.executablePath;
        spec.policy = info.policy;
        spec.axLatency = 0;
        if (auto* a = s.app(info.pid)) {
            n.apps = a->spec.policy != info.policy;
            a->spec = spec;
            return true;
        }
        RunningApp r;
        r.pid = info.pid;
        r.spec = spec;
        r.launchDate = now;
        s.running.push_back(r);
        n.apps = true;
        if (info.policy == Policy::Regular) n.launched.push_back({info.pid, info.bundleId});
        return true;
    });
    return Outcome::success();
}

Outcome WindowServer::setPolicy(int pid, Policy policy) {
    bool found = false;
    impl_->change([&](State& s, double, Notes& n) {
        auto* a = s.app(pid);
        if (!a) return false;
        found = true;
        if (a->spec.policy == policy) return false;
        a->spec.policy = policy;
        n.apps = true;
        return true;
    });
    return found ? Outcome::success() : Outcome::failure("no app runs with pid " + std::to_string(pid));
}

Outcome WindowServer::setMainMenu(int pid, std::vector<MainMenuEntry> entries) {
    bool found = false;
    impl_->change([&](State& s, double, Notes&) {
        auto* a = s.app(pid);
        if (!a) return false;
        found = true;
        if (a->mainMenu == entries) return false;
        a->mainMenu = std::move(entries);
        return true;
    });
    return found ? Outcome::success() : Outcome::failure("no app runs with pid " + std::to_string(pid));
}

Outcome WindowServer::unregisterProcess(int pid) {
    bool dropped = false;
    impl_->change([&](State& s, double now, Notes& n) {
        if (!s.app(pid)) return false;
        dropApp(s, pid, now, n, false);
        dropped = true;
        return true;
    });
    if (dropped) sweepArt();
    return Outcome::success();
}

} // namespace platform::ws
