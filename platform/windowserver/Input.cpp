#include "platform/windowserver/ServerCore.hpp"

// Input as it reaches the window server: presses on the bar, the counters,
// the pointer, idle time and modifier flags.
#include <algorithm>

#include "platform/runloop/Clock.hpp"

namespace platform::ws {
namespace {

using namespace core;

// The item whose status window is on screen under that number, when it could
// be hit at all (on the bar, not in the dead zone or off screen).
const LaidItem* hitByWindow(const State& s, const BarLayout& L, uint32_t window) {
    for (const LaidItem& li : L.items)
        if (li.index < s.items.size() && s.items[li.index].windowId == window && li.windowOnScreen &&
            li.state == ItemState::OnBar)
            return &li;
    return nullptr;
}

// Finder, when the point is on a display's bare desktop: below its menu bar
// and off the Dock. 0 otherwise.
int desktopOwnerAt(const State& s, const Screens& sc, Point at) {
    for (const auto& f : sc.list) {
        if (!f.global.contains(at) || at.y < f.global.minY() + f.barHeight) continue;
        if (sc.primary() == &f && at.y >= f.global.maxY() - kDockHeight) return 0;
        for (const auto& a : s.running)
            if (a.spec.bundleId == std::optional<std::string>("com.apple.finder")) return a.pid;
    }
    return 0;
}

} // namespace

using namespace core;

namespace {

// An event's effect. The input fields change in `in`; the rest of the state
// only through `full`, which is null while the event is tried on the input
// alone: a change beyond it then answers none, and the event is applied
// again to a copy of the whole state. `s` gives everything but the input.
std::optional<bool> applyEvent(const State& s, InputFields& in, State* full, const InputEvent& e, double now,
                               Notes& n, DeliveryResult& r, std::optional<SettingsToggle>& toggle) {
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
        int64_t sum = int64_t(in.counters[0] + in.counters[1] + in.counters[2]);
        int64_t mark = std::max(sum, in.lastSyntheticPress);
        numbered = e.mouseEventNumber > 0 && e.mouseEventNumber > mark;
        if (numbered) in.lastSyntheticPress = e.mouseEventNumber;
    }
    in.lastEvent[e.type] = now;
    if (press && hidLevel) {
        in.counters[counterIndex(e.type)] = (in.counters[counterIndex(e.type)] + 1) & 0xFFFFFFFFu;
        r.counted = true;
    }
    if (e.type == 12 && e.route == Route::HIDTap) in.flagsState = e.flags;
    const Point pointerBefore = in.pointer;
    if (isMouseType(e.type)) in.pointer = e.location;
    r.reached = true;
    if (s.knobs.screenLocked || s.knobs.offConsole) return true;
    if (in.drag && now - in.drag->lastPost > kDragAbandon) in.drag.reset();

    // Closes the menus but `keep`'s; false when that needs the whole state.
    const auto closeMenus = [&](uint32_t keep) {
        const auto menu = [keep](const Window& w) { return w.kind == "menu" && w.id != keep; };
        if (std::none_of(s.windows.begin(), s.windows.end(), menu)) return true;
        if (!full) return false;
        std::erase_if(full->windows, menu);
        return true;
    };

    // A permission prompt lies over every app's window: a press there
    // reaches no app, and a person's left click on a button answers the
    // prompt. A consent is a person's: a click an app posted answers nothing.
    if (!in.drag && isPressType(e.type) && hidLevel) {
        const BarLayout L = layoutBar(s, now);
        if (const Window* w = pointerWindowAt(s, L, e.location); w && w->kind == "prompt") {
            if (e.type == 1 && !posted) toggle = promptButtonAt(s, *w, e.location);
            return true;
        }
    }
    // A press on another app's window brings that app forward, its windows
    // with it (the product's own windows ask for it themselves); a press on
    // the desktop brings Finder forward, whose desktop it is.
    if (!in.drag && (e.type == 1 || e.type == 3) && hidLevel) {
        const BarLayout L = layoutBar(s, now);
        const Window* w = pointerWindowAt(s, L, e.location);
        const int to = w ? (w->clientNumber ? 0 : w->pid) : desktopOwnerAt(s, sc, e.location);
        if (to && to != s.frontmostPid) {
            if (!full) return std::nullopt;
            bringForward(*full, to, n);
        }
    }
    // A person's left click on a switch of System Settings' privacy list
    // flips it; one an app posted does not, as no consent is an app's.
    if (!in.drag && e.type == 1 && hidLevel && !posted) {
        const BarLayout L = layoutBar(s, now);
        if (!(L.present && L.inBand(e.location))) toggle = settingsSwitchAt(s, e.location);
        if (toggle) return true;
    }
    // Pointer input over an app's window reaches that window's process
    // (not while a Command-drag of an item is under way).
    if (!in.drag && (isMouseType(e.type) || e.type == 22)) {
        const BarLayout L = layoutBar(s, now);
        const uint32_t target = windowForInput(s, in.grabWindow, L, e.type, e.location);
        // The window the pointer leaves for another process's window, or
        // for none, hears the move too: its process gets no other event, and
        // its views' exits wait on one.
        if (e.type == 5) {
            uint32_t noGrab = 0;
            const uint32_t left = windowForInput(s, noGrab, L, e.type, pointerBefore);
            const auto byId = [&](uint32_t id) {
                return std::find_if(s.windows.begin(), s.windows.end(), [id](const Window& w) { return w.id == id; });
            };
            const auto was = byId(left), over = byId(target);
            if (left && left != target && was != s.windows.end() && (over == s.windows.end() || over->pid != was->pid)) {
                WindowEventRecord rec;
                rec.number = left;
                rec.clientNumber = was->clientNumber;
                rec.ownerPid = was->pid;
                rec.type = e.type;
                rec.location = e.location;
                rec.flags = e.flags;
                n.windowEvents.push_back(rec);
            }
        }
        if (target) {
            auto win = std::find_if(s.windows.begin(), s.windows.end(), [&](const Window& w) { return w.id == target; });
            WindowEventRecord rec;
            rec.number = target;
            rec.clientNumber = win->clientNumber;
            rec.ownerPid = win->pid;
            rec.type = e.type;
            rec.location = e.location;
            rec.flags = e.flags;
            rec.clickCount = e.clickCount;
            rec.subtype = e.subtype;
            rec.scrollX = e.scrollX;
            rec.scrollY = e.scrollY;
            n.windowEvents.push_back(rec);
            r.window = target;
            // A press in one window closes the menus that are not it.
            if (press && !closeMenus(target)) return std::nullopt;
            return true;
        }
    }

    if (press) {
        BarLayout L = layoutBar(s, now);
        if (!closeMenus(0)) return std::nullopt;
        if (e.type != 1 && e.type != 3) return true;
        if (L.overflowButton && L.overflowButton->contains(e.location) && !(e.flags & kCommandFlag)) {
            if (!numbered) return true;
            if (!full) return std::nullopt;
            pressOverflowLocked(*full, e.posterPid, now, L);
            return true;
        }
        const LaidItem* hit = L.hit(e.location);
        if (!hit && posted && e.windowNumber && s.knobs.landingRoutes.count("window")) hit = hitByWindow(s, L, e.windowNumber);
        if (!hit || !numbered) return true;
        const StatusItem& it = s.items[hit->index];
        if (e.type == 1 && (e.flags & kCommandFlag)) {
            if (it.pinned >= 0) return true; // pinned items cannot be dragged
            in.drag = Drag{it.serial, e.posterPid, now, e.mouseEventNumber, e.location};
            r.lifted = it.serial;
            return true;
        }
        // A click asks the item's owner for its action, a right click for its menu.
        if (!full) return std::nullopt;
        r.pressed = it.serial;
        const StatusItem copy = it;
        pressLocked(*full, copy, e.posterPid, now, n, L, e.type == 3 ? 1 : 0, e.flags, int(e.clickCount));
        return true;
    }
    // The prompt is the key window while it is up, in front of every app's:
    // a person's Return and Escape answer it (a held key once; a posted key
    // never), and no key reaches an app.
    if ((e.type == 10 || e.type == 11) && hidLevel)
        if (const Window* w = shownPrompt(s)) {
            if (e.type == 10 && !posted && !e.autorepeat && isPromptKey(e.keyCode))
                toggle = promptKeyAnswer(s, *w, e.keyCode);
            return true;
        }
    // Escape closes an open menu; otherwise keys go to the front app's
    // frontmost window, which hands them to its key window.
    if (e.type == 10 && e.keyCode == 53 &&
        std::any_of(s.windows.begin(), s.windows.end(), [](const Window& w) { return w.kind == "menu"; })) {
        if (!full) return std::nullopt;
        std::erase_if(full->windows, [](const Window& w) { return w.kind == "menu"; });
        return true;
    }
    if ((e.type == 10 || e.type == 11) && hidLevel) {
        const Window* best = nullptr;
        for (auto& w : s.windows)
            if (w.pid == s.frontmostPid && w.clientNumber && w.onScreen && w.kind != "menu" &&
                (!best || w.layer > best->layer || (w.layer == best->layer && w.order > best->order)))
                best = &w;
        // A front app with no window still takes its menus' key equivalents.
        if (best || s.frontmostPid > 0) {
            WindowEventRecord rec;
            rec.number = best ? best->id : 0;
            rec.clientNumber = best ? best->clientNumber : 0;
            rec.ownerPid = best ? best->pid : s.frontmostPid;
            rec.type = e.type;
            rec.flags = e.flags;
            rec.keyCode = e.keyCode;
            rec.autorepeat = e.autorepeat;
            rec.characters = e.characters.substr(0, kMaxKeyCharacters);
            n.windowEvents.push_back(rec);
            if (best) r.window = best->id;
        }
        return true;
    }
    bool sameGesture = !in.drag || !posted || !requireNumbers(s) || e.mouseEventNumber == in.drag->eventNumber;
    if (e.type == 6 && in.drag && sameGesture) {
        if (e.posterPid == in.drag->pressPid) in.drag->lastPost = now;
        return true;
    }
    if (e.type == 2 && in.drag && sameGesture) {
        // The drop stores a seat: the whole state.
        if (!full) return std::nullopt;
        uint64_t serial = in.drag->serial;
        in.drag.reset();
        dropItem(*full, serial, e.location, now, r);
        return true;
    }
    return true;
}

} // namespace

DeliveryResult WindowServer::deliver(const InputEvent& e) {
    const serverTime::Scope serverWork;
    DeliveryResult r;
    std::optional<SettingsToggle> toggle;
    // Most events change the input alone, kept beside the state file.
    const bool applied = impl_->changeInput([&](const State& s, InputFields& in, double now, Notes& n) {
        return applyEvent(s, in, nullptr, e, now, n, r, toggle);
    });
    if (!applied) {
        r = {};
        toggle.reset();
        impl_->change([&](State& s, double now, Notes& n) {
            InputFields in = InputFields::of(s);
            const bool kept = applyEvent(s, in, &s, e, now, n, r, toggle).value_or(true);
            std::move(in).into(s);
            return kept;
        });
    }
    if (toggle) {
        applySettingsToggle(*toggle);
        showPermissionPrompts(); // the answered prompt goes, the next one shows
    }
    return r;
}

void WindowServer::warpPointer(Point global) {
    const serverTime::Scope serverWork;
    impl_->change([&](State& s, double, Notes&) {
        s.pointer = global;
        return true;
    });
}

Point WindowServer::pointer() { return impl_->currentInput().second.pointer; }

double WindowServer::secondsSinceLastEvent(uint32_t type) {
    const auto [s, in] = impl_->currentInput();
    const double now = Clock::wall();
    std::optional<double> last;
    if (type == 0xFFFFFFFFu) {
        for (auto& [t, at] : in.lastEvent)
            if (!last || at > *last) last = at;
    } else if (auto it = in.lastEvent.find(int(type)); it != in.lastEvent.end()) {
        last = it->second;
    }
    return std::max(0.0, now - last.value_or(s->bootTime));
}

bool WindowServer::setIdle(double seconds) {
    if (!(seconds >= 0)) return false;
    const serverTime::Scope serverWork;
    return impl_->change([&](State& s, double now, Notes&) {
        const double at = now - seconds;
        for (auto& [type, last] : s.lastEvent) last = at;
        if (s.lastEvent.empty()) s.lastEvent[10] = at; // a key press, so "any input" reads it
        return true;
    });
}

uint32_t WindowServer::pressCounter(int type) {
    const auto [s, in] = impl_->currentInput();
    if (s->knobs.pressCountersUnreadable || !isPressType(type)) return 0;
    return uint32_t(in.counters[counterIndex(type)]);
}

uint64_t WindowServer::modifierFlags() {
    const auto [s, in] = impl_->currentInput();
    return s->knobs.heldModifiers | in.flagsState;
}

std::vector<PressRecord> WindowServer::pressLog() { return impl_->current()->presses; }

} // namespace platform::ws
