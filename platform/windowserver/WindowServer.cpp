#include "platform/windowserver/WindowServer.hpp"

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/simstate/EmbeddedDefaults.hpp"
#include "platform/windowserver/ModelJson.hpp"
#include "platform/windowserver/OwnerPrefs.hpp"

namespace platform::ws {
namespace {

constexpr uint64_t kCommandFlag = 0x100000;
constexpr double kRestartDelay = 1.0;
constexpr double kDragAbandon = 5.0;
constexpr double kDockHeight = 56;
constexpr int kDesktopPictureLayer = -2147483623;
constexpr int kDesktopIconLayer = -2147483603;

// What a change should announce once it is written.
struct Notes {
    bool screens = false;
    bool apps = false;
    std::vector<std::pair<int, std::optional<std::string>>> launched, terminated;
    std::optional<std::pair<int, std::optional<std::string>>> activated, deactivated;
    bool pendingLaunch = false;
    std::vector<PressRecord> ownPresses;
    bool any() const { return screens || apps || activated || !ownPresses.empty(); }
};

bool pidAlive(int pid) {
    if (pid <= 0) return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool isPressType(int t) { return t == 1 || t == 3 || t == 25; }
bool isMouseType(int t) { return (t >= 1 && t <= 7) || (t >= 25 && t <= 27); }

int counterIndex(int type) { return type == 1 ? 0 : type == 3 ? 1 : 2; }

bool requireNumbers(const State& s) {
    return s.knobs.requireEventNumbers.value_or(s.osMajor() >= 27);
}

AppInfo infoOf(const State& s, const RunningApp& a) {
    AppInfo i;
    i.pid = a.pid;
    i.bundleId = a.spec.bundleId;
    i.name = a.spec.name;
    i.bundlePath = a.spec.bundlePath;
    // Fixture paths in the home folder are written "~/..."; the workspace
    // reports them absolute.
    if (i.bundlePath && i.bundlePath->rfind("~/", 0) == 0) i.bundlePath = fs::home() + i.bundlePath->substr(1);
    i.executablePath = a.spec.executablePath;
    i.policy = a.spec.policy;
    i.launchDate = a.launchDate;
    i.active = s.frontmostPid == a.pid;
    i.simulated = isSimulatedPid(a.pid);
    i.keptAlive = a.spec.keptAlive;
    i.parentPid = a.parentPid;
    i.responsiblePid = a.responsiblePid;
    i.iconColor = a.spec.iconColor;
    return i;
}

ItemInfo itemInfo(const State& s, const StatusItem& it, const LaidItem* li) {
    ItemInfo i;
    i.serial = it.serial;
    i.pid = it.pid;
    if (auto* a = s.app(it.pid)) {
        i.bundleId = a->spec.bundleId;
        i.appName = a->spec.name;
    }
    i.autosave = it.autosave;
    i.title = it.title;
    i.description = it.description;
    i.identifier = it.identifier;
    i.windowId = it.windowId;
    i.width = itemWidth(it);
    i.content = it.lengthKind == LengthKind::Variable ? it.content
                : it.lengthKind == LengthKind::Square ? 22
                                                      : i.width;
    i.carried = it.carried;
    i.spacing = it.spacing;
    i.padding = it.padding;
    i.alpha = it.alpha;
    i.art = it.art;
    i.removable = it.removable;
    i.pinned = it.pinned;
    if (li) {
        i.laidOut = true;
        i.axFrame = li->axFrame;
        i.window = li->window;
        i.state = li->state;
        i.drawn = li->drawn;
        i.windowOnScreen = li->windowOnScreen;
        i.systemNumber = li->systemNumber;
    }
    return i;
}

LengthKind kindOf(double length, double& fixed) {
    if (length == kVariableLength) return LengthKind::Variable;
    if (length == kSquareLength) return LengthKind::Square;
    fixed = std::max(0.0, length);
    return LengthKind::Fixed;
}

State bootState(bool overwritePrefs);

// The item whose status window is on screen under that number, when it could
// be hit at all (on the bar, not in the dead zone or off screen).
const LaidItem* hitByWindow(const State& s, const BarLayout& L, uint32_t window) {
    for (const LaidItem& li : L.items)
        if (li.index < s.items.size() && s.items[li.index].windowId == window && li.windowOnScreen &&
            li.state == ItemState::OnBar)
            return &li;
    return nullptr;
}

} // namespace

struct WindowServer::Impl {
    StateFile<State> file{"windowserver.json", parseState, serializeState, [this] { return bootState(seedOverwrite); }};
    bool seedOverwrite = false;
    std::mutex mu;
    // The layout of the last state read, with lookups by serial.
    struct View {
        std::shared_ptr<const State> state;
        BarLayout layout;
        std::unordered_map<uint64_t, size_t> laid; // serial -> index in layout.items
    };
    std::shared_ptr<const View> view_;
    // Set on the main thread, read by whichever thread makes a change.
    std::mutex handlerMu;
    std::function<void(const PressRecord&)> pressHandler;
    std::function<void(const PressRecord&)> handler() {
        std::lock_guard lk(handlerMu);
        return pressHandler;
    }
    std::atomic<bool> noticesStarted = false;
    ObserverToken changedToken, pressToken;

    std::shared_ptr<const State> current();
    std::shared_ptr<const View> view(const std::shared_ptr<const State>& s, double now);
    std::shared_ptr<const View> view() { return view(current(), Clock::wall()); }
    bool change(const std::function<bool(State&, double, Notes&)>& f);
    void announce(const Notes& notes, bool local);
    void postLocal(const Notes& notes);
};

namespace {

// ---------------------------------------------------------------------------
// Rules that change the state (all run under the state file's lock).

void dropApp(State& s, int pid, double now, Notes& notes, bool keepAlive) {
    auto* app = s.app(pid);
    if (!app) return;
    std::string key = appKey(app->spec);
    bool regular = app->spec.policy == Policy::Regular;
    bool kept = keepAlive && app->spec.keptAlive;
    auto bundle = app->spec.bundleId;
    std::erase_if(s.items, [&](const StatusItem& i) { return i.pid == pid; });
    std::erase_if(s.windows, [&](const Window& w) { return w.pid == pid; });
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
        if (auto* f = s.app(s.frontmostPid)) notes.activated = {{f->pid, f->spec.bundleId}};
    }
}

double largestCarried(const State& s, uint64_t except) {
    double best = 0;
    bool any = false;
    for (auto& i : s.items) {
        if (i.serial == except || i.pinned >= 0 || !i.visible) continue;
        if (!any || i.carried > best) best = i.carried;
        any = true;
    }
    return best;
}

uint64_t createItemLocked(State& s, RunningApp& app, const ItemSpec& spec, double now) {
    StatusItem it;
    it.serial = s.nextSerial++;
    it.pid = app.pid;
    it.autosave = spec.autosave.empty() ? "Item-" + std::to_string(app.nextUnnamed++) : spec.autosave;
    it.lengthKind = spec.lengthKind;
    it.length = spec.length;
    it.content = spec.content;
    it.title = spec.title;
    it.description = spec.description;
    it.identifier = spec.identifier;
    it.art = spec.art;
    it.removable = spec.removable;
    it.pinned = spec.pinned;
    it.module = spec.module;
    it.whileCameraInUse = spec.whileCameraInUse;
    auto spacing = prefs::spacing();
    it.spacing = spacing.first;
    it.padding = spacing.second;
    it.windowId = s.nextWindowId++;
    it.createdAt = now;
    const auto& bundle = app.spec.bundleId;
    if (!it.module.empty()) {
        it.visible = prefs::controlCenterShows(it.module);
    } else if (bundle) {
        it.visible = prefs::storedVisible(*bundle, it.autosave).value_or(true);
    }
    if (it.pinned < 0) {
        std::optional<double> stored;
        if (bundle) stored = prefs::storedPosition(*bundle, it.autosave);
        if (stored) {
            it.carried = *stored;
        } else {
            // A new item goes far left, and the window server stores that
            // seat, whether or not it starts hidden.
            it.carried = largestCarried(s, it.serial) + itemWidth(it);
            if (bundle) prefs::writePosition(*bundle, it.autosave, it.carried);
        }
    }
    s.items.push_back(it);
    return it.serial;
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

void seedPreferences(bool overwrite) {
    auto text = embeddedFixture("preferences.json");
    auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!j.is_object()) return;
    if (j.contains("containers") && j["containers"].is_array())
        for (auto& c : j["containers"])
            if (c.is_string())
                fs::makeDirs(fs::join(fs::home(), "Library/Containers/" + c.get<std::string>() +
                                                      "/Data/Library/Preferences"),
                             0700);
    auto seed = [&](const nlohmann::json& domains, bool currentHost) {
        if (!domains.is_object()) return;
        for (auto& [domain, keys] : domains.items()) {
            if (!keys.is_object()) continue;
            for (auto& [key, v] : keys.items()) {
                if (!v.is_number()) continue;
                prefs::seedNumber(domain, key, v.get<double>(), currentHost, overwrite);
            }
        }
    };
    if (j.contains("domains")) seed(j["domains"], false);
    if (j.contains("currentHost")) seed(j["currentHost"], true);
}

State bootState(bool overwritePrefs) {
    const double now = Clock::wall();
    auto machine = parseMachine(std::string(embeddedFixture("machine.json")));
    auto apps = parseApps(std::string(embeddedFixture("apps.json")));
    if (!machine || !apps) {
        // The embedded defaults are part of the build; say so loudly rather than guess.
        reportStateProblem("the embedded defaults do not parse: " + machine.error + apps.error);
    }
    MachineFixture m = machine ? *machine.value : MachineFixture{};
    seedPreferences(overwritePrefs);
    State s;
    s.osVersion = m.osVersion;
    s.appearance = m.appearance;
    s.createdAt = now;
    s.bootTime = now - m.bootBeforeCreation;
    s.loginTime = now - m.loginBeforeCreation;
    s.knobs = m.knobs;
    s.displays = m.displays;
    for (auto& d : s.displays) d.connectedAt = s.bootTime;
    if (apps) s.installed = *apps.value;
    s.pointer = m.pointer;
    for (int i = 0; i < 3; ++i) s.counters[i] = m.counters[i];
    Notes ignored;
    double at = s.bootTime + 5;
    for (auto& key : m.running) launchLocked(s, key, at++, ignored, nullptr);
    if (auto* f = s.appByKey(m.frontmost)) s.frontmostPid = f->pid;
    return s;
}

// ---------------------------------------------------------------------------
// The Command-drag's drop.

struct Extent {
    const LaidItem* li;
    double centre;
};

// Right edge of the item at `pos` when the bar is packed in `order`.
double packedRight(const State& s, const BarLayout& L, const std::vector<const LaidItem*>& order, size_t pos) {
    double cursor = L.display.maxX() - 8;
    for (size_t i = 0; i < pos; ++i) {
        auto* li = order[i];
        if (li->state == ItemState::Concealed || li->state == ItemState::NotLaidOut || li->width <= 0) continue;
        cursor -= li->width + s.items[li->index].spacing;
    }
    return cursor;
}

void storeSeat(State& s, StatusItem& it, double value) {
    it.carried = value;
    if (auto* a = s.app(it.pid); a && a->spec.bundleId) prefs::writePosition(*a->spec.bundleId, it.autosave, value);
}

bool dropItem(State& s, uint64_t serial, Point at, double now, DeliveryResult& r) {
    BarLayout L = layoutBar(s, now);
    auto self = std::find_if(s.items.begin(), s.items.end(), [&](auto& i) { return i.serial == serial; });
    if (self == s.items.end()) return false;
    StatusItem& item = *self;
    const LaidItem* mine = L.find(serial, s);
    if (!mine) return false;

    if (!L.inBand(at)) {
        if (item.removable) {
            item.visible = false;
            if (auto* a = s.app(item.pid); a && a->spec.bundleId) {
                if (!item.module.empty()) prefs::hideControlCenterModule(item.module);
                else prefs::writeVisible(*a->spec.bundleId, item.autosave, false);
            }
            r.note = "removed " + item.autosave;
        } else {
            storeSeat(s, item, largestCarried(s, item.serial) + itemWidth(item));
            r.note = "committed " + item.autosave + " to the far left";
        }
        r.moved = true;
        return true;
    }

    // Where it lands: right of the item whose visible extent's centre is the
    // largest at or left of the release, else left of the leftmost centre.
    const double dMin = L.display.minX(), dMax = L.display.maxX();
    std::vector<Extent> extents;
    for (auto& li : L.items) {
        if (s.items[li.index].serial == serial) continue;
        if (li.state != ItemState::OnBar && li.state != ItemState::DeadZone && li.state != ItemState::OffScreen &&
            li.state != ItemState::PartlyOnScreen)
            continue;
        double lo = std::max(li.axFrame.minX(), dMin), hi = std::min(li.axFrame.maxX(), dMax);
        if (hi <= lo) continue; // not on the display
        extents.push_back({&li, (lo + hi) / 2});
    }
    if (extents.empty()) return false;
    const Extent* anchorAt = nullptr;
    bool rightOfAnchor = true;
    for (auto& e : extents)
        if (e.centre <= at.x && (!anchorAt || e.centre > anchorAt->centre)) anchorAt = &e;
    if (!anchorAt) {
        rightOfAnchor = false;
        for (auto& e : extents)
            if (!anchorAt || e.centre < anchorAt->centre) anchorAt = &e;
    }
    const LaidItem* anchor = anchorAt->li;

    // The new bar order (rightmost first).
    std::vector<const LaidItem*> order;
    for (auto& li : L.items)
        if (s.items[li.index].serial != serial) order.push_back(&li);
    size_t pos = size_t(std::find(order.begin(), order.end(), anchor) - order.begin());
    if (!rightOfAnchor) ++pos;
    size_t pinnedCount = 0;
    while (pinnedCount < order.size() && s.items[order[pinnedCount]->index].pinned >= 0) ++pinnedCount;
    if (pos < pinnedCount) pos = pinnedCount;
    order.insert(order.begin() + long(pos), mine);

    // Unchanged neighbours: nothing to do.
    std::vector<const LaidItem*> before;
    for (auto& li : L.items) before.push_back(&li);
    if (before == order) {
        r.note = "dropped where it already sits";
        return false;
    }

    const StatusItem* right = pos > pinnedCount ? &s.items[order[pos - 1]->index] : nullptr;
    const StatusItem* left = pos + 1 < order.size() ? &s.items[order[pos + 1]->index] : nullptr;
    const double d = dMax - packedRight(s, L, order, pos);
    const double w = itemWidth(item);
    double value;
    double rv = right ? right->carried : -INFINITY, lv = left ? left->carried : INFINITY;
    if (rv < d && d < lv) value = d;
    else if (right && left) value = (right->carried + left->carried) / 2;
    else if (right) value = right->carried + w;
    else if (left) value = left->carried - 1;
    else value = d;
    storeSeat(s, item, value);
    r.moved = true;
    std::ostringstream note;
    note << "moved " << item.autosave << " to seat " << value;
    r.note = note.str();
    return true;
}

// A press on an item: the press log, the item's menu or its own process.
void pressLocked(State& s, const StatusItem& it, int callerPid, double now, Notes& notes, const BarLayout& L,
                 int button = 0, uint64_t flags = 0) {
    PressRecord rec{now, callerPid, it.serial, it.pid, it.autosave, button, flags};
    s.presses.push_back(rec);
    if (s.presses.size() > 200) s.presses.erase(s.presses.begin());
    std::erase_if(s.windows, [](const Window& w) { return w.kind == "menu"; });
    if (!isSimulatedPid(it.pid)) {
        notes.ownPresses.push_back(rec);
        return;
    }
    auto* app = s.app(it.pid);
    if (!app) return;
    Window menu;
    menu.id = s.nextWindowId++;
    menu.pid = it.pid;
    menu.layer = kPopUpMenuWindowLayer;
    menu.kind = "menu";
    double x = it.carried, y = L.top + L.height;
    if (auto* li = L.find(it.serial, s)) x = li->axFrame.minX();
    menu.bounds = {x, y, app->spec.menuSize.width, app->spec.menuSize.height};
    s.windows.push_back(menu);
}

} // namespace

// ---------------------------------------------------------------------------
// The store and the notices.

std::shared_ptr<const State> WindowServer::Impl::current() {
    auto s = file.read();
    const double now = Clock::wall();
    if (needsMaterialize(*s, now)) {
        change([](State&, double, Notes&) { return false; });
        s = file.read();
    }
    return s;
}

std::shared_ptr<const WindowServer::Impl::View> WindowServer::Impl::view(const std::shared_ptr<const State>& s,
                                                                          double now) {
    std::lock_guard lk(mu);
    if (!view_ || view_->state != s || now >= view_->layout.validUntil) {
        auto v = std::make_shared<View>();
        v->state = s;
        v->layout = layoutBar(*s, now);
        for (size_t i = 0; i < v->layout.items.size(); ++i) v->laid[s->items[v->layout.items[i].index].serial] = i;
        view_ = v;
    }
    return view_;
}

bool WindowServer::Impl::change(const std::function<bool(State&, double, Notes&)>& f) {
    Notes notes;
    const double now = Clock::wall();
    bool wrote = file.mutate([&](State& s) {
        bool dirty = materialize(s, now, notes);
        dirty = f(s, now, notes) || dirty;
        return dirty;
    });
    if (wrote) announce(notes, true);
    return wrote;
}

void WindowServer::Impl::postLocal(const Notes& notes) {
    auto& ws = NotificationCenter::workspace();
    auto info = [](int pid, const std::optional<std::string>& bundle) {
        UserInfo u{{"pid", int64_t(pid)}};
        if (bundle) u["bundleId"] = *bundle;
        return u;
    };
    if (notes.apps) ws.post(notices::runningApplicationsDidChange);
    for (auto& [pid, b] : notes.launched) ws.post(notices::didLaunchApplication, std::monostate{}, info(pid, b));
    for (auto& [pid, b] : notes.terminated) ws.post(notices::didTerminateApplication, std::monostate{}, info(pid, b));
    if (notes.deactivated)
        ws.post(notices::didDeactivateApplication, std::monostate{},
                info(notes.deactivated->first, notes.deactivated->second));
    if (notes.activated)
        ws.post(notices::didActivateApplication, std::monostate{}, info(notes.activated->first, notes.activated->second));
    if (notes.screens) {
        // Hardware reports a display change as a burst.
        for (int i = 0; i < 3; ++i)
            MainLoop::postAfter(0.1 * i, [] { NotificationCenter::defaultCenter().post(notices::screenParametersDidChange); });
    }
}

void WindowServer::Impl::announce(const Notes& notes, bool local) {
    // Presses on the product's own items go to their process.
    for (auto& p : notes.ownPresses) {
        if (p.ownerPid == host::pid()) {
            if (auto h = handler()) MainLoop::post([h, p] { h(p); });
        } else {
            (void)DistributedNotificationCenter::defaultCenter().post(
                notices::pressWire, std::nullopt,
                {{"pid", int64_t(p.ownerPid)},
                 {"serial", int64_t(p.serial)},
                 {"autosave", p.autosave},
                 {"button", int64_t(p.button)},
                 {"flags", int64_t(p.flags)}});
        }
    }
    if (!notes.any() && !notes.pendingLaunch && notes.launched.empty() && notes.terminated.empty()) return;
    if (local && noticesStarted) {
        postLocal(notes);
        if (notes.pendingLaunch)
            MainLoop::postAfter(kRestartDelay + 0.001, [] { WindowServer::shared().state(); });
    }
    if (notes.screens || notes.apps || notes.activated) {
        // Other processes of the user hear of it too; each posts its own notices.
        UserInfo u{{"screens", notes.screens}, {"apps", notes.apps}};
        if (notes.activated) u["activated"] = int64_t(notes.activated->first);
        if (!notes.launched.empty()) u["launched"] = int64_t(notes.launched.front().first);
        if (!notes.terminated.empty()) u["terminated"] = int64_t(notes.terminated.front().first);
        (void)DistributedNotificationCenter::defaultCenter().post(notices::changedWire, std::nullopt, u);
    }
}

WindowServer::WindowServer() : impl_(std::make_unique<Impl>()) {}

WindowServer& WindowServer::shared() {
    static WindowServer* ws = new WindowServer();
    return *ws;
}

void WindowServer::startNotices() {
    if (impl_->noticesStarted.exchange(true)) return;
    auto& center = DistributedNotificationCenter::defaultCenter();
    impl_->changedToken = center.addObserver(notices::changedWire, [this](const Notification& n) {
        if (n.senderPid == host::pid()) return; // posted here already
        Notes notes;
        notes.screens = n.boolValue("screens").value_or(false);
        notes.apps = n.boolValue("apps").value_or(false);
        auto s = impl_->current();
        auto who = [&](const char* key) -> std::optional<std::pair<int, std::optional<std::string>>> {
            auto pid = n.intValue(key);
            if (!pid) return std::nullopt;
            std::optional<std::string> bundle;
            if (auto* a = s->app(int(*pid))) bundle = a->spec.bundleId;
            return std::make_pair(int(*pid), bundle);
        };
        if (auto a = who("activated")) notes.activated = a;
        if (auto a = who("launched")) notes.launched.push_back(*a);
        if (auto a = who("terminated")) notes.terminated.push_back(*a);
        impl_->postLocal(notes);
    });
    impl_->pressToken = center.addObserver(notices::pressWire, [this](const Notification& n) {
        auto h = impl_->handler();
        if (n.intValue("pid").value_or(0) != host::pid() || !h) return;
        PressRecord p;
        p.time = Clock::wall();
        p.callerPid = n.senderPid;
        p.ownerPid = host::pid();
        p.serial = uint64_t(n.intValue("serial").value_or(0));
        p.autosave = n.stringValue("autosave").value_or("");
        p.button = int(std::clamp<int64_t>(n.intValue("button").value_or(0), 0, 2));
        p.flags = uint64_t(std::max<int64_t>(0, n.intValue("flags").value_or(0)));
        h(p);
    });
}

std::string WindowServer::lastProblem() { return impl_->file.lastProblem(); }

void WindowServer::forgetCache() {
    impl_->file.forget();
    std::lock_guard lk(impl_->mu);
    impl_->view_.reset();
}

// ---------------------------------------------------------------------------
// Reads.

std::shared_ptr<const State> WindowServer::state() { return impl_->current(); }

BarInfo WindowServer::bar() {
    auto v = impl_->view();
    auto& s = v->state;
    const BarLayout& L = v->layout;
    BarInfo b;
    b.present = L.present;
    b.displayId = L.displayId;
    b.display = L.display;
    b.top = L.top;
    b.height = L.height;
    if (L.hasDeadZone) b.deadZone = {{L.deadMinX, L.deadMaxX}};
    for (auto& li : L.items) b.items.push_back(itemInfo(*s, s->items[li.index], &li));
    b.overflowButton = L.overflowButton;
    return b;
}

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

std::vector<AppInfo> WindowServer::runningApps() {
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

std::optional<std::string> WindowServer::appForURLScheme(const std::string& scheme) {
    auto s = impl_->current();
    for (auto& a : s->installed)
        for (auto& sch : a.urlSchemes)
            if (sch == scheme) return appKey(a);
    return std::nullopt;
}

bool WindowServer::isRunning(int pid) { return impl_->current()->app(pid) != nullptr; }

std::optional<ItemInfo> WindowServer::item(uint64_t serial) {
    auto v = impl_->view();
    auto laid = v->laid.find(serial);
    if (laid != v->laid.end()) {
        const LaidItem& li = v->layout.items[laid->second];
        return itemInfo(*v->state, v->state->items[li.index], &li);
    }
    for (auto& it : v->state->items)
        if (it.serial == serial) return itemInfo(*v->state, it, nullptr);
    return std::nullopt;
}

std::vector<ItemInfo> WindowServer::itemsOf(int pid) {
    auto v = impl_->view();
    std::vector<ItemInfo> out;
    for (auto& it : v->state->items) {
        if (it.pid != pid) continue;
        auto laid = v->laid.find(it.serial);
        if (laid == v->laid.end()) continue;
        const LaidItem& li = v->layout.items[laid->second];
        if (li.state == ItemState::Concealed) continue;
        out.push_back(itemInfo(*v->state, it, &li));
    }
    return out;
}

std::vector<WindowInfo> WindowServer::windows(uint32_t options) {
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
        bool fa = a->pid == s->frontmostPid, fb = b->pid == s->frontmostPid;
        if (fa != fb) return fa;
        return a->id > b->id;
    });
    auto ownAtOrAbove = [&](int layer, size_t& k) {
        while (k < own.size() && own[k]->layer >= layer) {
            auto* w = own[k++];
            add(w->id, w->pid, w->layer, w->bounds, w->onScreen && !sc.asleep, w->title, w->alpha, w->ownerName);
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
    const bool names = privacy::screenCaptureAllowed();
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

Point WindowServer::pointer() { return impl_->current()->pointer; }

double WindowServer::secondsSinceLastEvent(uint32_t type) {
    auto s = impl_->current();
    const double now = Clock::wall();
    std::optional<double> last;
    if (type == 0xFFFFFFFFu) {
        for (auto& [t, at] : s->lastEvent)
            if (!last || at > *last) last = at;
    } else if (auto it = s->lastEvent.find(int(type)); it != s->lastEvent.end()) {
        last = it->second;
    }
    return std::max(0.0, now - last.value_or(s->bootTime));
}

uint32_t WindowServer::pressCounter(int type) {
    auto s = impl_->current();
    if (s->knobs.pressCountersUnreadable || !isPressType(type)) return 0;
    return uint32_t(s->counters[counterIndex(type)]);
}

uint64_t WindowServer::modifierFlags() {
    auto s = impl_->current();
    return s->knobs.heldModifiers | s->flagsState;
}

bool WindowServer::screenLocked() { return impl_->current()->knobs.screenLocked; }
bool WindowServer::onConsole() { return !impl_->current()->knobs.offConsole; }
Value WindowServer::sessionDictionary() {
    auto s = impl_->current();
    ValueDict d{{"kCGSSessionOnConsoleKey", Value(!s->knobs.offConsole)}};
    if (s->knobs.screenLocked) d["CGSSessionScreenIsLocked"] = Value(true);
    return Value(std::move(d));
}

std::vector<PressRecord> WindowServer::pressLog() { return impl_->current()->presses; }
int WindowServer::osMajor() { return impl_->current()->osMajor(); }
std::string WindowServer::osVersion() { return impl_->current()->osVersion; }
std::string WindowServer::appearance() { return impl_->current()->appearance; }
double WindowServer::bootTime() { return impl_->current()->bootTime; }
double WindowServer::loginTime() { return impl_->current()->loginTime; }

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
        if (auto* a = state()->appByKey(key)) return a->pid;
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
    if (sig == SIGTERM || sig == SIGKILL || sig == SIGINT || sig == SIGHUP) return bool(quit(pid));
    return isRunning(pid);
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
        if (s.frontmostPid == pid) return false;
        if (auto* old = s.app(s.frontmostPid)) n.deactivated = {{old->pid, old->spec.bundleId}};
        s.frontmostPid = pid;
        n.activated = {{pid, a->spec.bundleId}};
        return true;
    });
    return out;
}

Outcome WindowServer::install(const AppSpec& spec) {
    // The state file could not be read back with such an app in it.
    if (spec.executablePath.empty() && !spec.bundlePath)
        return Outcome::failure("an app needs an executable path or a bundle path");
    if (spec.name.empty()) return Outcome::failure("an app needs a name");
    impl_->change([&](State& s, double, Notes&) {
        std::erase_if(s.installed, [&](const AppSpec& a) { return appKey(a) == appKey(spec); });
        s.installed.push_back(spec);
        return true;
    });
    return Outcome::success();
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

// Pictures of items that no longer exist are removed, so the machine's
// folder does not grow with every run of an app.
void WindowServer::sweepArt() {
    const auto st = state();
    if (!st) return;
    std::set<std::string> live;
    for (const auto& i : st->items)
        if (i.art.kind == Art::Kind::Png) live.insert(i.art.value);
    const std::string dir = fs::join(fs::simmacRoot(), "art");
    for (const auto& name : fs::listNames(dir)) {
        const auto dot = name.find(".png");
        if (dot == std::string::npos || dot + 4 != name.size() || dot == 0) continue;
        if (name.find_first_not_of("0123456789") != dot) continue; // only the pictures this server names
        if (!live.count("art/" + name)) fs::removeFile(fs::join(dir, name));
    }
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

// ---------------------------------------------------------------------------
// Status items.

std::optional<uint64_t> WindowServer::createItem(int pid, const ItemRequest& req, std::string* error) {
    std::optional<uint64_t> serial;
    impl_->change([&](State& s, double now, Notes&) {
        auto* app = s.app(pid);
        if (!app) {
            if (error) *error = "no app runs with pid " + std::to_string(pid);
            return false;
        }
        ItemSpec spec;
        spec.autosave = req.autosave;
        spec.lengthKind = kindOf(req.length, spec.length);
        if (spec.lengthKind != LengthKind::Fixed) spec.length = req.length;
        spec.content = std::max(0.0, req.content);
        spec.title = req.title;
        spec.description = req.description;
        spec.identifier = req.identifier;
        spec.art = req.art;
        spec.removable = req.removable;
        if (!spec.autosave.empty())
            for (auto& i : s.items)
                if (i.pid == pid && i.autosave == spec.autosave) {
                    if (error) *error = app->spec.name + " already has an item called " + spec.autosave;
                    return false;
                }
        serial = createItemLocked(s, *app, spec, now);
        return true;
    });
    return serial;
}

namespace {

// One item's changes, under the state file's lock; false for an unknown item.
bool changeItemLocked(State& s, double now, uint64_t serial, const ItemChanges& c) {
    auto it = std::find_if(s.items.begin(), s.items.end(), [&](auto& i) { return i.serial == serial; });
    if (it == s.items.end()) return false;
    if (c.length) {
        double fixed = 0;
        it->lengthKind = kindOf(*c.length, fixed);
        it->length = it->lengthKind == LengthKind::Fixed ? fixed : *c.length;
        if (s.knobs.rewriteSeatOnLongItem && it->lengthKind == LengthKind::Fixed) {
            BarLayout L = layoutBar(s, now);
            if (L.present && fixed >= L.display.width())
                if (auto* li = L.find(serial, s); li && hasLaidOutFrame(li->state))
                    storeSeat(s, *it, L.display.maxX() - li->axFrame.maxX());
        }
    }
    if (c.content) it->content = std::max(0.0, *c.content);
    if (c.title) it->title = *c.title;
    if (c.description) it->description = *c.description;
    if (c.identifier) it->identifier = *c.identifier;
    if (c.art) it->art = *c.art;
    if (c.alpha) it->alpha = std::clamp(*c.alpha, 0.0, 1.0);
    if (c.disabledLook) it->disabledLook = *c.disabledLook;
    return true;
}

} // namespace

Outcome WindowServer::updateItem(uint64_t serial, const ItemChanges& c) {
    bool found = false;
    impl_->change([&](State& s, double now, Notes&) { return found = changeItemLocked(s, now, serial, c); });
    return found ? Outcome::success() : Outcome::failure("no status item " + std::to_string(serial));
}

Outcome WindowServer::updateItems(const std::vector<std::pair<uint64_t, ItemChanges>>& changes) {
    std::vector<uint64_t> missing;
    if (changes.empty()) return Outcome::success();
    impl_->change([&](State& s, double now, Notes&) {
        bool any = false;
        for (auto& [serial, c] : changes) {
            if (changeItemLocked(s, now, serial, c)) any = true;
            else missing.push_back(serial);
        }
        return any;
    });
    if (missing.empty()) return Outcome::success();
    return Outcome::failure("no status item " + std::to_string(missing.front()));
}

Outcome WindowServer::setItemVisible(uint64_t serial, bool visible) {
    bool found = false;
    impl_->change([&](State& s, double, Notes&) {
        for (auto& it : s.items)
            if (it.serial == serial) {
                found = true;
                it.visible = visible;
                if (auto* a = s.app(it.pid); a && a->spec.bundleId)
                    prefs::writeVisible(*a->spec.bundleId, it.autosave, visible);
                return true;
            }
        return false;
    });
    return found ? Outcome::success() : Outcome::failure("no status item " + std::to_string(serial));
}

Outcome WindowServer::removeItem(uint64_t serial) {
    bool found = false;
    impl_->change([&](State& s, double, Notes&) {
        auto it = std::find_if(s.items.begin(), s.items.end(), [&](auto& i) { return i.serial == serial; });
        if (it == s.items.end()) return false;
        found = true;
        if (s.knobs.dropSeatOnRemove)
            if (auto* a = s.app(it->pid); a && a->spec.bundleId) prefs::removePosition(*a->spec.bundleId, it->autosave);
        if (s.drag && s.drag->serial == serial) s.drag.reset();
        s.items.erase(it);
        return true;
    });
    if (found) sweepArt();
    return found ? Outcome::success() : Outcome::failure("no status item " + std::to_string(serial));
}

std::optional<std::string> WindowServer::itemImagePath(uint64_t serial) {
    auto it = item(serial);
    if (!it || it->art.kind != Art::Kind::Png) return std::nullopt;
    return fs::join(fs::simmacRoot(), it->art.value);
}

Outcome WindowServer::setItemImage(uint64_t serial, const std::string& png) {
    auto it = item(serial);
    if (!it) return Outcome::failure("no status item " + std::to_string(serial));
    const std::string rel = "art/" + std::to_string(serial) + ".png";
    auto w = fs::writeAtomic(fs::join(fs::simmacRoot(), rel), png, 0600, fs::Durability::ReplacedOnly);
    if (!w) return Outcome::failure(w.error);
    ItemChanges c;
    c.art = Art{Art::Kind::Png, rel, ""};
    return updateItem(serial, c);
}

Outcome WindowServer::press(uint64_t serial, int callerPid, int button, uint64_t flags) {
    bool found = false;
    impl_->change([&](State& s, double now, Notes& n) {
        for (auto& it : s.items)
            if (it.serial == serial) {
                found = true;
                pressLocked(s, it, callerPid, now, n, layoutBar(s, now), std::clamp(button, 0, 2), flags);
                return true;
            }
        return false;
    });
    return found ? Outcome::success() : Outcome::failure("no status item " + std::to_string(serial));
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
    impl_->change([&](State& s, double, Notes&) {
        return std::erase_if(s.windows, [&](const Window& w) { return w.id == number; }) > 0;
    });
}

void WindowServer::setPressHandler(std::function<void(uint64_t, const std::string&)> handler) {
    if (!handler) {
        setOwnPressHandler(nullptr);
        return;
    }
    setOwnPressHandler([h = std::move(handler)](const PressRecord& p) { h(p.serial, p.autosave); });
}

void WindowServer::setOwnPressHandler(std::function<void(const PressRecord&)> handler) {
    std::lock_guard lk(impl_->handlerMu);
    impl_->pressHandler = std::move(handler);
}

// ---------------------------------------------------------------------------
// Input.

DeliveryResult WindowServer::deliver(const InputEvent& e) {
    DeliveryResult r;
    impl_->change([&](State& s, double now, Notes& n) {
        const bool posted = e.route != Route::Person;
        if (posted) {
            const char* route = e.route == Route::HIDTap ? "hid" : e.route == Route::Pid ? "pid" : "session";
            if (!s.knobs.landingRoutes.count(route)) return false;
        }
        const bool press = isPressType(e.type);
        const bool hidLevel = e.route == Route::Person || e.route == Route::HIDTap;
        Screens sc = ws::screens(s);
        if (sc.asleep || (press && e.route == Route::HIDTap && s.knobs.clicksDropped)) {
            r.dropped = press;
            return false;
        }
        // The event-number rule looks at the counters before this press.
        bool numbered = true;
        if (posted && press && requireNumbers(s)) {
            int64_t sum = int64_t(s.counters[0] + s.counters[1] + s.counters[2]);
            int64_t mark = std::max(sum, s.lastSyntheticPress);
            numbered = e.mouseEventNumber > 0 && e.mouseEventNumber > mark;
            if (numbered) s.lastSyntheticPress = e.mouseEventNumber;
        }
        s.lastEvent[e.type] = now;
        if (press && hidLevel) {
            s.counters[counterIndex(e.type)] = (s.counters[counterIndex(e.type)] + 1) & 0xFFFFFFFFu;
            r.counted = true;
        }
        if (e.type == 12 && e.route == Route::HIDTap) s.flagsState = e.flags;
        if (isMouseType(e.type)) s.pointer = e.location;
        r.reached = true;
        if (s.knobs.screenLocked || s.knobs.offConsole) return true;
        if (s.drag && now - s.drag->lastPost > kDragAbandon) s.drag.reset();

        if (press) {
            BarLayout L = layoutBar(s, now);
            bool hadMenu = std::erase_if(s.windows, [](const Window& w) { return w.kind == "menu"; }) > 0;
            (void)hadMenu;
            if (e.type != 1 && e.type != 3) return true;
            const LaidItem* hit = L.hit(e.location);
            if (!hit && posted && e.windowNumber && s.knobs.landingRoutes.count("window")) hit = hitByWindow(s, L, e.windowNumber);
            if (!hit || !numbered) return true;
            auto& it = s.items[hit->index];
            if (e.type == 3) {
                // A right click asks the item's owner for its menu.
                r.pressed = it.serial;
                StatusItem copy = it;
                pressLocked(s, copy, e.posterPid, now, n, L, 1, e.flags);
                return true;
            }
            if (e.flags & kCommandFlag) {
                if (it.pinned >= 0) return true; // pinned items cannot be dragged
                s.drag = Drag{it.serial, e.posterPid, now, e.mouseEventNumber, e.location};
                r.lifted = it.serial;
            } else {
                r.pressed = it.serial;
                StatusItem copy = it;
                pressLocked(s, copy, e.posterPid, now, n, L, 0, e.flags);
            }
            return true;
        }
        if (e.type == 10 && e.keyCode == 53) {
            std::erase_if(s.windows, [](const Window& w) { return w.kind == "menu"; });
            return true;
        }
        bool sameGesture = !s.drag || !posted || !requireNumbers(s) || e.mouseEventNumber == s.drag->eventNumber;
        if (e.type == 6 && s.drag && sameGesture) {
            if (e.posterPid == s.drag->pressPid) s.drag->lastPost = now;
            return true;
        }
        if (e.type == 2 && s.drag && sameGesture) {
            uint64_t serial = s.drag->serial;
            s.drag.reset();
            dropItem(s, serial, e.location, now, r);
            return true;
        }
        return true;
    });
    return r;
}

void WindowServer::warpPointer(Point global) {
    impl_->change([&](State& s, double, Notes&) {
        s.pointer = global;
        return true;
    });
}

// ---------------------------------------------------------------------------
// macOS 27: the agent's assertions.

uint64_t WindowServer::addAssertion(int pid, std::vector<int> systemItems, std::vector<std::string> bundleIds,
                                    std::string* outcome, double* delay) {
    uint64_t id = 0;
    impl_->change([&](State& s, double, Notes&) {
        std::string o = s.knobs.agentOutcome;
        double d = s.knobs.agentDelay;
        if (!s.knobs.agentOutcomes.empty()) {
            o = s.knobs.agentOutcomes.front();
            s.knobs.agentOutcomes.erase(s.knobs.agentOutcomes.begin());
            if (o.rfind("success:", 0) == 0) {
                char* end = nullptr;
                double v = std::strtod(o.c_str() + 8, &end);
                if (*end == 0 && v >= 0 && v < 3600) d = v;
                o = "success";
            }
        }
        if (outcome) *outcome = o;
        if (delay) *delay = d;
        Assertion a;
        a.id = id = s.nextAssertion++;
        a.pid = pid;
        a.systemItems = std::move(systemItems);
        a.bundleIds = std::move(bundleIds);
        s.assertions.push_back(a);
        return true;
    });
    return id;
}

Outcome WindowServer::resolveAssertion(uint64_t id, bool success) {
    bool found = false;
    impl_->change([&](State& s, double now, Notes&) {
        for (auto& a : s.assertions)
            if (a.id == id && a.state == "pending") {
                found = true;
                a.state = success ? "active" : "failed";
                a.activatedAt = now;
                return true;
            }
        return false;
    });
    return found ? Outcome::success() : Outcome::failure("no pending assertion " + std::to_string(id));
}

Outcome WindowServer::invalidateAssertion(uint64_t id) {
    impl_->change([&](State& s, double, Notes&) {
        for (auto& a : s.assertions)
            if (a.id == id && a.state != "invalid") {
                a.state = "invalid";
                return true;
            }
        return false;
    });
    return Outcome::success();
}

Outcome WindowServer::restartAgent() {
    Outcome out = Outcome::failure("the menu-bar agent is not running");
    impl_->change([&](State& s, double now, Notes& n) {
        if (!s.agentPid) return false;
        out = Outcome::success();
        dropApp(s, s.agentPid, now, n, false);
        launchLocked(s, "com.apple.MenuBarAgent", now, n, nullptr);
        return true;
    });
    return out;
}

// ---------------------------------------------------------------------------
// The machine.

std::string WindowServer::setKnob(const std::string& name, const std::string& value) {
    std::string error;
    impl_->change([&](State& s, double now, Notes& n) {
        bool screensBefore = s.knobs.menuBarAutoHides != false || s.knobs.lidClosed;
        Knobs before = s.knobs;
        error = ws::setKnob(s.knobs, name, value);
        if (!error.empty()) return false;
        n.screens = before.menuBarAutoHides != s.knobs.menuBarAutoHides || before.lidClosed != s.knobs.lidClosed ||
                    before.activeBarDisplay != s.knobs.activeBarDisplay;
        (void)screensBefore;
        if (name == "agentRunning") {
            if (s.knobs.agentRunning && !s.agentPid && s.osMajor() >= 27)
                launchLocked(s, "com.apple.MenuBarAgent", now, n, nullptr);
            else if (!s.knobs.agentRunning && s.agentPid)
                dropApp(s, s.agentPid, now, n, false);
        }
        return true;
    });
    return error;
}

Outcome WindowServer::setAxLatency(const std::string& appKey, std::vector<double> seconds) {
    for (double s : seconds)
        if (!(s >= 0 && s < 3600)) return Outcome::failure("a latency is a number of seconds from 0 to 3600");
    impl_->change([&](State& s, double, Notes&) {
        if (seconds.empty()) s.knobs.axLatency.erase(appKey);
        else s.knobs.axLatency[appKey] = seconds;
        return true;
    });
    return Outcome::success();
}

Outcome WindowServer::setAxFrames(const std::string& appKey, const std::string& autosave,
                                  std::vector<std::string> reads) {
    std::string error;
    impl_->change([&](State& s, double, Notes&) {
        Knobs k = s.knobs;
        if (reads.empty()) k.axFrames.erase(appKey + "/" + autosave);
        else k.axFrames[appKey + "/" + autosave] = reads;
        for (auto& r : reads)
            if (!isFrameScript(r)) error = "\"" + r + "\" is not steady, fail or a shift";
        if (!error.empty()) return false;
        s.knobs = k;
        return true;
    });
    return error.empty() ? Outcome::success() : Outcome::failure(error);
}

Outcome WindowServer::setOsVersion(const std::string& version) {
    if (version.empty() || !std::isdigit(static_cast<unsigned char>(version[0])))
        return Outcome::failure("expected a version such as 26.1 or 27.0");
    impl_->change([&](State& s, double now, Notes& n) {
        s.osVersion = version;
        if (s.osMajor() >= 27 && s.knobs.agentRunning && !s.agentPid)
            launchLocked(s, "com.apple.MenuBarAgent", now, n, nullptr);
        if (s.osMajor() < 27 && s.agentPid) dropApp(s, s.agentPid, now, n, false);
        return true;
    });
    return Outcome::success();
}

Outcome WindowServer::setAppearance(const std::string& appearance) {
    if (appearance != "light" && appearance != "dark") return Outcome::failure("expected light or dark");
    impl_->change([&](State& s, double, Notes&) {
        s.appearance = appearance;
        return true;
    });
    return Outcome::success();
}

namespace {

std::optional<Display> presetDisplay(const char* key) {
    auto text = embeddedFixture("presets.json");
    auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!j.is_object() || !j.contains(key)) return std::nullopt;
    auto d = parseDisplay(j[key].dump());
    return d.value;
}

nlohmann::json presets() {
    auto text = embeddedFixture("presets.json");
    auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    return j.is_object() ? j : nlohmann::json::object();
}

void connectLocked(State& s, Display d, double now) {
    std::erase_if(s.displays, [&](const Display& x) { return x.id == d.id; });
    d.connectedAt = now;
    d.handshakeUntil = s.knobs.handshakeSeconds > 0 ? now + s.knobs.handshakeSeconds : 0;
    s.displays.push_back(d);
}

} // namespace

Outcome WindowServer::applyPreset(const std::string& name) {
    auto p = presets();
    if (name == "noGrants") {
        std::vector<std::string> clients;
        if (p.contains("noGrants") && p["noGrants"].is_array()) {
            for (auto& c : p["noGrants"])
                if (c.is_string()) clients.push_back(c.get<std::string>());
        }
        for (auto& c : clients) privacy::reset(std::nullopt, c);
        return Outcome::success();
    }
    if (name == "crowded") {
        std::vector<std::string> keys;
        if (p.contains("crowded"))
            for (auto& k : p["crowded"])
                if (k.is_string()) keys.push_back(k.get<std::string>());
        std::string error;
        impl_->change([&](State& s, double now, Notes& n) {
            for (auto& k : keys)
                if (!launchLocked(s, k, now, n, &error)) return false;
            return true;
        });
        return error.empty() ? Outcome::success() : Outcome::failure(error);
    }
    if (name == "macos27") return setOsVersion("27.0");
    if (name == "handshake") {
        double secs = p.value("handshakeSeconds", 4.0);
        std::ostringstream v;
        v << secs;
        auto e = setKnob("handshakeSeconds", v.str());
        return e.empty() ? Outcome::success() : Outcome::failure(e);
    }
    if (name == "desk" || name == "clamshell") {
        auto dell = presetDisplay("desk");
        if (!dell) return Outcome::failure("presets.json has no desk display");
        double px = 204, py = -982;
        if (p.contains("deskPanelOrigin") && p["deskPanelOrigin"].is_array() && p["deskPanelOrigin"].size() == 2) {
            px = p["deskPanelOrigin"][0].get<double>();
            py = p["deskPanelOrigin"][1].get<double>();
        }
        impl_->change([&](State& s, double now, Notes& n) {
            for (auto& d : s.displays)
                if (d.builtIn) d.frame = {px, py, d.frame.width(), d.frame.height()};
            connectLocked(s, *dell, now);
            s.knobs.lidClosed = name == "clamshell";
            n.screens = true;
            return true;
        });
        return Outcome::success();
    }
    if (name == "virtual") {
        auto v = presetDisplay("virtual");
        if (!v) return Outcome::failure("presets.json has no virtual display");
        impl_->change([&](State& s, double now, Notes& n) {
            auto sc = ws::screens(s);
            if (sc.primary()) {
                auto& f = sc.primary()->display->frame;
                v->frame = {f.maxX(), f.minY(), v->frame.width(), v->frame.height()};
            }
            connectLocked(s, *v, now);
            n.screens = true;
            return true;
        });
        return Outcome::success();
    }
    if (name == "headless") {
        impl_->change([&](State& s, double, Notes& n) {
            s.displays.clear();
            n.screens = true;
            return true;
        });
        return Outcome::success();
    }
    return Outcome::failure("no preset is called \"" + name +
                            "\" (desk, clamshell, virtual, handshake, crowded, macos27, noGrants, headless)");
}

Outcome WindowServer::connectDisplay(const Display& display) {
    impl_->change([&](State& s, double now, Notes& n) {
        Display d = display;
        if (d.id == 0) {
            d.id = 1;
            for (auto& x : s.displays) d.id = std::max(d.id, x.id + 1);
        }
        connectLocked(s, d, now);
        n.screens = true;
        return true;
    });
    return Outcome::success();
}

Outcome WindowServer::disconnectDisplay(uint32_t id) {
    bool found = false;
    impl_->change([&](State& s, double, Notes& n) {
        found = std::erase_if(s.displays, [&](const Display& d) { return d.id == id; }) > 0;
        for (auto& d : s.displays)
            if (d.mirrorOf == id) d.mirrorOf.reset();
        n.screens = found;
        return found;
    });
    return found ? Outcome::success() : Outcome::failure("no display " + std::to_string(id) + " is connected");
}

Outcome WindowServer::setDisplayFrame(uint32_t id, Rect frame) {
    if (!(frame.width() >= 1 && frame.height() >= 1)) return Outcome::failure("a display needs a size");
    bool found = false;
    impl_->change([&](State& s, double, Notes& n) {
        for (auto& d : s.displays)
            if (d.id == id) {
                d.frame = frame;
                found = n.screens = true;
            }
        return found;
    });
    return found ? Outcome::success() : Outcome::failure("no display " + std::to_string(id) + " is connected");
}

Outcome WindowServer::setDisplayFlag(uint32_t id, const std::string& flag, bool on) {
    if (flag != "fullScreen" && flag != "noScreenNumber" && flag != "noUUID")
        return Outcome::failure("no display flag is called " + flag + " (fullScreen, noScreenNumber, noUUID)");
    bool found = false;
    impl_->change([&](State& s, double, Notes& n) {
        for (auto& d : s.displays)
            if (d.id == id) {
                found = true;
                (flag == "fullScreen" ? d.fullScreen : flag == "noScreenNumber" ? d.noScreenNumber : d.noUUID) = on;
                n.screens = flag == "fullScreen";
            }
        return found;
    });
    return found ? Outcome::success() : Outcome::failure("no display " + std::to_string(id) + " is connected");
}

Outcome WindowServer::setMirror(uint32_t id, std::optional<uint32_t> of) {
    bool found = false;
    impl_->change([&](State& s, double, Notes& n) {
        if (of && !s.display(*of)) return false;
        for (auto& d : s.displays)
            if (d.id == id) {
                d.mirrorOf = of;
                found = n.screens = true;
            }
        return found;
    });
    return found ? Outcome::success() : Outcome::failure("no such display");
}

Outcome WindowServer::reset() {
    impl_->seedOverwrite = true;
    bool ok = impl_->file.reset();
    impl_->seedOverwrite = false;
    {
        std::lock_guard lk(impl_->mu);
        impl_->view_.reset();
    }
    Notes n;
    n.screens = n.apps = true;
    impl_->announce(n, true);
    return ok ? Outcome::success() : Outcome::failure(impl_->file.lastProblem());
}

Outcome WindowServer::logout() {
    impl_->change([](State& s, double, Notes&) {
        if (s.knobs.parked.empty()) return false;
        s.knobs.parked.clear();
        return true;
    });
    return Outcome::success();
}

// ---------------------------------------------------------------------------

std::string describeBar(const BarInfo& bar) {
    std::ostringstream o;
    if (!bar.present) return "No display is online, so there is no menu bar.\n";
    char line[512];
    std::snprintf(line, sizeof line, "Menu bar of display %u: x %.0f to %.0f, top %.0f, height %.0f", bar.displayId,
                  bar.display.minX(), bar.display.maxX(), bar.top, bar.height);
    o << line;
    if (bar.deadZone) {
        std::snprintf(line, sizeof line, ", notch dead zone x %.0f to %.0f", bar.deadZone->first, bar.deadZone->second);
        o << line;
    }
    o << "\n";
    std::snprintf(line, sizeof line, "%9s %7s  %-12s %-22s %-25s %9s  %s\n", "x", "width", "state", "app", "autosave",
                  "seat", "label");
    o << line;
    for (auto& i : bar.items) {
        std::string label = i.description && !i.description->empty() ? *i.description
                            : i.title && !i.title->empty()             ? *i.title
                                                                        : "";
        std::string seat = i.pinned >= 0 ? "pinned" : [&] {
            char b[32];
            std::snprintf(b, sizeof b, "%g", i.carried);
            return std::string(b);
        }();
        std::snprintf(line, sizeof line, "%9.1f %7.1f  %-12s %-22.22s %-25.25s %9s  %s\n", i.axFrame.minX(), i.width,
                      stateName(i.state), i.appName.c_str(), i.autosave.c_str(), seat.c_str(), label.c_str());
        o << line;
    }
    if (bar.overflowButton) {
        std::snprintf(line, sizeof line, "overflow button at x %.0f\n", bar.overflowButton->minX());
        o << line;
    }
    return o.str();
}

} // namespace platform::ws
