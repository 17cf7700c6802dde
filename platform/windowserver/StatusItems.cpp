#include "platform/windowserver/ServerCore.hpp"

// Status items: making, changing and removing them, their pictures, presses
// on them and the bar as a reader sees it.
#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

#include "platform/fs/Fs.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/windowserver/OwnerPrefs.hpp"

namespace platform::ws {

namespace core {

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

void storeSeat(State& s, StatusItem& it, double value) {
    it.carried = value;
    if (auto* a = s.app(it.pid); a && a->spec.bundleId) prefs::writePosition(*a->spec.bundleId, it.autosave, value);
}

// A press on an item: the press log, the item's menu or its own process.
void pressLocked(State& s, const StatusItem& it, int callerPid, double now, Notes& notes, const BarLayout& L,
                 int button, uint64_t flags, int clickCount) {
    PressRecord rec{now, callerPid, it.serial, it.pid, it.autosave, button, flags, std::clamp(clickCount, 1, 1000)};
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

void pressOverflowLocked(State& s, int callerPid, double now, const BarLayout& L) {
    auto* agent = s.app(s.agentPid);
    if (!agent || !L.overflowButton) return;
    s.presses.push_back(PressRecord{now, callerPid, 0, agent->pid, kOverflowButtonTitle, 0, 0});
    if (s.presses.size() > 200) s.presses.erase(s.presses.begin());
    std::erase_if(s.windows, [](const Window& w) { return w.kind == "menu"; });
    // The agent's menu of the items that did not fit, one row each, under the button.
    size_t rows = 0;
    for (auto& li : L.items) rows += li.state == ItemState::Overflow;
    Window menu;
    menu.id = s.nextWindowId++;
    menu.pid = agent->pid;
    menu.layer = kPopUpMenuWindowLayer;
    menu.kind = "menu";
    menu.title = kOverflowButtonTitle;
    menu.bounds = {L.overflowButton->minX(), L.top + L.height, 220, 10 + 22 * double(std::max<size_t>(rows, 1))};
    s.windows.push_back(menu);
}

} // namespace core

using namespace core;

Outcome WindowServer::pressOverflowButton(int callerPid) {
    bool shown = false;
    impl_->change([&](State& s, double now, Notes&) {
        const BarLayout L = layoutBar(s, now);
        shown = L.overflowButton && s.app(s.agentPid);
        if (shown) pressOverflowLocked(s, callerPid, now, L);
        return shown;
    });
    return shown ? Outcome::success() : Outcome::failure("the menu-bar agent shows no overflow button");
}

BarInfo WindowServer::bar() {
    const serverTime::Scope serverWork;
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
    if (L.present && L.height > 0)
        for (auto& t : frontMenuTitles(*s, L.display.minX(), L.top, L.height)) b.menuTitles.emplace_back(t.title, t.frame);
    return b;
}

std::optional<ItemInfo> WindowServer::item(uint64_t serial) {
    const serverTime::Scope serverWork;
    return item(serial, impl_->current());
}

std::optional<ItemInfo> WindowServer::item(uint64_t serial, const std::shared_ptr<const State>& at) {
    const serverTime::Scope serverWork;
    auto v = impl_->view(at, Clock::wall());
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
    const serverTime::Scope serverWork;
    return itemsOf(pid, impl_->current());
}

std::vector<ItemInfo> WindowServer::itemsOf(int pid, const std::shared_ptr<const State>& at) {
    const serverTime::Scope serverWork;
    auto v = impl_->view(at, Clock::wall());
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

// Pictures of items that no longer exist are removed, so the machine's
// folder does not grow with every run of an app.
void WindowServer::sweepArt() {
    const auto st = state();
    if (!st) return;
    std::set<std::string> live;
    for (const auto& i : st->items)
        if (i.art.kind == Art::Kind::Png) live.insert(i.art.value);
    for (const auto& w : st->windows)
        if (!w.picture.empty()) live.insert(w.picture);
    const std::string dir = fs::join(fs::simmacRoot(), "art");
    for (const auto& name : fs::listNames(dir)) {
        const auto dot = name.find(".png");
        if (dot == std::string::npos || dot + 4 != name.size() || dot == 0) continue;
        // Only the pictures this server names: "<serial>.png" and "window-<number>.png".
        const size_t digits = name.rfind("window-", 0) == 0 ? 7 : 0;
        if (dot == digits || name.find_first_not_of("0123456789", digits) != dot) continue;
        if (!live.count("art/" + name)) fs::removeFile(fs::join(dir, name));
    }
}

// ---------------------------------------------------------------------------
// Status items.

std::optional<uint64_t> WindowServer::createItem(int pid, const ItemRequest& req, std::string* error) {
    std::optional<uint64_t> serial;
    const std::string lost = impl_->changeOrWhyLost([&](State& s, double now, Notes&) {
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
    if (lost.empty()) return serial;
    if (error) *error = lost;
    return std::nullopt;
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
    if (c.toolTip) it->toolTip = *c.toolTip;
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

Result<Art> WindowServer::storeItemImage(uint64_t serial, const std::string& png) {
    const std::string rel = "art/" + std::to_string(serial) + ".png";
    auto w = fs::writeAtomic(fs::join(fs::simmacRoot(), rel), png, 0600, fs::Durability::ReplacedOnly);
    if (!w) return Result<Art>::failure(w.error);
    return Result<Art>::success(Art{Art::Kind::Png, rel, ""});
}

Outcome WindowServer::setItemImage(uint64_t serial, const std::string& png) {
    auto it = item(serial);
    if (!it) return Outcome::failure("no status item " + std::to_string(serial));
    auto art = storeItemImage(serial, png);
    if (!art) return Outcome::failure(art.error);
    ItemChanges c;
    c.art = *art.value;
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
        // A described item that also shows text (Control Center's clock) shows both.
        if (i.title && !i.title->empty() && label != *i.title) label += "  " + *i.title;
        if (i.toolTip && !i.toolTip->empty()) label += "  tooltip \"" + *i.toolTip + "\"";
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
