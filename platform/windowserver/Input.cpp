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

} // namespace

using namespace core;

DeliveryResult WindowServer::deliver(const InputEvent& e) {
    const serverTime::Scope serverWork;
    DeliveryResult r;
    std::optional<SettingsToggle> toggle;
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

        // A left click on a switch of System Settings' privacy list flips it.
        if (!s.drag && e.type == 1 && hidLevel) {
            const BarLayout L = layoutBar(s, now);
            if (!(L.present && L.inBand(e.location))) toggle = settingsSwitchAt(s, e.location);
            if (toggle) return true;
        }
        // Pointer input over an app's window reaches that window's process
        // (not while a Command-drag of an item is under way).
        if (!s.drag) {
            const BarLayout L = layoutBar(s, now);
            if (const uint32_t target = windowForInput(s, L, e.type, e.location)) {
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
                if (press) std::erase_if(s.windows, [&](const Window& w) { return w.kind == "menu" && w.id != target; });
                return true;
            }
        }

        if (press) {
            BarLayout L = layoutBar(s, now);
            bool hadMenu = std::erase_if(s.windows, [](const Window& w) { return w.kind == "menu"; }) > 0;
            (void)hadMenu;
            if (e.type != 1 && e.type != 3) return true;
            if (L.overflowButton && L.overflowButton->contains(e.location) && !(e.flags & kCommandFlag)) {
                if (numbered) pressOverflowLocked(s, e.posterPid, now, L);
                return true;
            }
            const LaidItem* hit = L.hit(e.location);
            if (!hit && posted && e.windowNumber && s.knobs.landingRoutes.count("window")) hit = hitByWindow(s, L, e.windowNumber);
            if (!hit || !numbered) return true;
            auto& it = s.items[hit->index];
            if (e.type == 3) {
                // A right click asks the item's owner for its menu.
                r.pressed = it.serial;
                StatusItem copy = it;
                pressLocked(s, copy, e.posterPid, now, n, L, 1, e.flags, int(e.clickCount));
                return true;
            }
            if (e.flags & kCommandFlag) {
                if (it.pinned >= 0) return true; // pinned items cannot be dragged
                s.drag = Drag{it.serial, e.posterPid, now, e.mouseEventNumber, e.location};
                r.lifted = it.serial;
            } else {
                r.pressed = it.serial;
                StatusItem copy = it;
                pressLocked(s, copy, e.posterPid, now, n, L, 0, e.flags, int(e.clickCount));
            }
            return true;
        }
        // Escape closes an open menu; otherwise keys go to the front app's
        // frontmost window, which hands them to its key window.
        if (e.type == 10 && e.keyCode == 53 && std::erase_if(s.windows, [](const Window& w) { return w.kind == "menu"; }))
            return true;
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
    if (toggle) applySettingsToggle(*toggle);
    return r;
}

void WindowServer::warpPointer(Point global) {
    const serverTime::Scope serverWork;
    impl_->change([&](State& s, double, Notes&) {
        s.pointer = global;
        return true;
    });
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
    auto s = impl_->current();
    if (s->knobs.pressCountersUnreadable || !isPressType(type)) return 0;
    return uint32_t(s->counters[counterIndex(type)]);
}

uint64_t WindowServer::modifierFlags() {
    auto s = impl_->current();
    return s->knobs.heldModifiers | s->flagsState;
}

std::vector<PressRecord> WindowServer::pressLog() { return impl_->current()->presses; }

} // namespace platform::ws
