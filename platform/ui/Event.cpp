#include "platform/ui/Event.hpp"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Popover.hpp"
#include "platform/ui/Window.hpp"

namespace platform::ui {

namespace {

std::atomic<int64_t> gEventNumber{1};

struct LocalEntry {
    uint64_t id;
    EventMask mask;
    EventMonitor::LocalHandler handler;
};
struct GlobalEntry {
    uint64_t id;
    EventMask mask;
    EventMonitor::GlobalHandler handler;
};

struct Monitors {
    std::vector<LocalEntry> local;
    std::vector<GlobalEntry> global;
    uint64_t next = 1;
};

Monitors& monitors() {
    static Monitors m;
    return m;
}

template <class V> bool stillThere(const V& list, uint64_t id) {
    return std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.id == id; });
}

} // namespace

bool Event::isMouseDown() const {
    return type == EventType::LeftMouseDown || type == EventType::RightMouseDown ||
           type == EventType::OtherMouseDown;
}
bool Event::isMouseUp() const {
    return type == EventType::LeftMouseUp || type == EventType::RightMouseUp ||
           type == EventType::OtherMouseUp;
}
bool Event::isMouseDragged() const {
    return type == EventType::LeftMouseDragged || type == EventType::RightMouseDragged ||
           type == EventType::OtherMouseDragged;
}
bool Event::isMouse() const {
    return isMouseDown() || isMouseUp() || isMouseDragged() || type == EventType::MouseMoved;
}

bool Event::isFingerOrPen() const { return isMouse() && (subtype == 1 || subtype == 3); }

Point Event::locationInScreen() const {
    if (auto w = window.lock()) return w->convertPointToScreen(location);
    return location;
}

// An event of `type` stamped with the clock and a fresh number.
static Event stamped(EventType type, std::shared_ptr<Window> window, uint64_t modifiers) {
    Event e;
    e.type = type;
    e.window = window;
    e.modifierFlags = modifiers;
    e.timestamp = Clock::uptime();
    e.eventNumber = gEventNumber++;
    return e;
}

Event Event::mouse(EventType type, Point location, std::shared_ptr<Window> window,
                   uint64_t modifiers, int clickCount) {
    Event e = stamped(type, std::move(window), modifiers);
    e.location = location;
    e.clickCount = clickCount;
    switch (type) {
    case EventType::RightMouseDown:
    case EventType::RightMouseUp:
    case EventType::RightMouseDragged: e.buttonNumber = 1; break;
    case EventType::OtherMouseDown:
    case EventType::OtherMouseUp:
    case EventType::OtherMouseDragged: e.buttonNumber = 2; break;
    default: break;
    }
    return e;
}

Event Event::key(EventType type, int keyCode, std::string characters, std::shared_ptr<Window> window,
                 uint64_t modifiers) {
    Event e = stamped(type, std::move(window), modifiers);
    e.keyCode = keyCode;
    e.charactersIgnoringModifiers = characters;
    e.characters = std::move(characters);
    return e;
}

Event Event::scroll(Point location, double dx, double dy, std::shared_ptr<Window> window, bool precise) {
    Event e = stamped(EventType::ScrollWheel, std::move(window), 0);
    e.location = location;
    e.scrollingDeltaX = dx;
    e.scrollingDeltaY = dy;
    e.hasPreciseScrollingDeltas = precise;
    return e;
}

template <class List, class Handler> static MonitorToken addTo(List& list, EventMask mask, Handler handler) {
    assertMain("EventMonitor::add");
    const uint64_t id = monitors().next++;
    list.push_back({id, mask, std::move(handler)});
    return MonitorToken(id);
}

MonitorToken EventMonitor::addLocal(EventMask mask, LocalHandler handler) {
    return addTo(monitors().local, mask, std::move(handler));
}

MonitorToken EventMonitor::addGlobal(EventMask mask, GlobalHandler handler) {
    const bool first = monitors().global.empty();
    auto token = addTo(monitors().global, mask, std::move(handler));
    if (first && otherAppsFeed) otherAppsFeed(true);
    return token;
}

void EventMonitor::remove(MonitorToken token) {
    auto& m = monitors();
    const bool had = !m.global.empty();
    std::erase_if(m.local, [&](const LocalEntry& e) { return e.id == token.id(); });
    std::erase_if(m.global, [&](const GlobalEntry& e) { return e.id == token.id(); });
    if (had && m.global.empty() && otherAppsFeed) otherAppsFeed(false);
}

std::optional<Event> EventMonitor::runLocal(const Event& event) {
    auto& m = monitors();
    std::optional<Event> current = event;
    auto snapshot = m.local; // handlers may add or remove monitors
    for (const auto& entry : snapshot) {
        if (!(entry.mask & maskOf(current->type))) continue;
        if (!stillThere(m.local, entry.id)) continue;
        current = entry.handler(*current);
        if (!current) return std::nullopt;
    }
    return current;
}

void EventMonitor::deliverGlobal(const Event& event) {
    auto& m = monitors();
    auto snapshot = m.global;
    for (const auto& entry : snapshot) {
        if (!(entry.mask & maskOf(event.type))) continue;
        if (!stillThere(m.global, entry.id)) continue;
        entry.handler(event);
    }
    if (event.isMouseDown()) Popover::pressOutside(nullptr);
}

size_t EventMonitor::localCount() { return monitors().local.size(); }
size_t EventMonitor::globalCount() { return monitors().global.size(); }

void EventMonitor::removeAllForTests() {
    monitors().local.clear();
    monitors().global.clear();
}

} // namespace platform::ui
