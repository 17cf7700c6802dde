#pragma once
// Input events of the application: mouse, scroll and key events with the
// platform's type numbers, masks and modifier flags, and the event monitors
// (local: this app's events, may change or swallow them; global: events
// that went to other applications).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Geometry.hpp"
#include "platform/windowserver/EventType.hpp"

namespace platform::ui {

class Window;

// The platform's event type numbers.
using EventType = ws::EventType;

using EventMask = uint64_t;
constexpr EventMask maskOf(EventType t) { return EventMask(1) << int(t); }
namespace mask {
constexpr EventMask leftMouseDown = maskOf(EventType::LeftMouseDown);
constexpr EventMask leftMouseUp = maskOf(EventType::LeftMouseUp);
constexpr EventMask rightMouseDown = maskOf(EventType::RightMouseDown);
constexpr EventMask rightMouseUp = maskOf(EventType::RightMouseUp);
constexpr EventMask otherMouseDown = maskOf(EventType::OtherMouseDown);
constexpr EventMask mouseMoved = maskOf(EventType::MouseMoved);
constexpr EventMask keyDown = maskOf(EventType::KeyDown);
constexpr EventMask keyUp = maskOf(EventType::KeyUp);
constexpr EventMask flagsChanged = maskOf(EventType::FlagsChanged);
constexpr EventMask scrollWheel = maskOf(EventType::ScrollWheel);
constexpr EventMask anyMouseDown = leftMouseDown | rightMouseDown | otherMouseDown; // 0x200000a
constexpr EventMask any = ~EventMask(0);
} // namespace mask

// Modifier flags, the platform's bit values.
namespace modifier {
constexpr uint64_t capsLock = 1 << 16;
constexpr uint64_t shift = 1 << 17;
constexpr uint64_t control = 1 << 18;
constexpr uint64_t option = 1 << 19;
constexpr uint64_t command = 1 << 20;
constexpr uint64_t function = 1 << 23;
constexpr uint64_t deviceIndependentMask = 0xffff0000ULL;
} // namespace modifier

// Virtual key codes the UI reacts to.
namespace keycode {
constexpr int returnKey = 36;
constexpr int tab = 48;
constexpr int space = 49;
constexpr int deleteBackward = 51;
constexpr int escape = 53;
constexpr int enter = 76;
constexpr int home = 115;
constexpr int pageUp = 116;
constexpr int end = 119;
constexpr int pageDown = 121;
constexpr int leftArrow = 123;
constexpr int rightArrow = 124;
constexpr int downArrow = 125;
constexpr int upArrow = 126;
} // namespace keycode

struct Event {
    EventType type = EventType::LeftMouseDown;
    // In the window's coordinates (bottom-left origin) when `window` is set,
    // otherwise in screen (window) coordinates.
    Point location;
    std::weak_ptr<Window> window;
    uint64_t modifierFlags = 0;
    double timestamp = 0; // uptime seconds
    int clickCount = 1;
    int buttonNumber = 0; // 0 left, 1 right, 2 other
    int64_t eventNumber = 0;
    // Mouse events: 0 a mouse, 1 a tablet point (a pen), 3 a touch.
    int subtype = 0;
    double pressure = 0;
    // The press that made the app active (a click into a titled window while
    // another app was in front): only a view that accepts first mouse takes
    // it, and its release goes nowhere otherwise.
    bool firstMouse = false;
    // Keys.
    int keyCode = 0;
    std::string characters;
    std::string charactersIgnoringModifiers;
    bool isARepeat = false;
    // Scrolling.
    double scrollingDeltaX = 0;
    double scrollingDeltaY = 0;
    bool hasPreciseScrollingDeltas = false;
    // A continuous gesture's phase: 1 began, 2 changed, 4 ended; 0 none.
    int scrollPhase = 0;

    std::shared_ptr<Window> windowPtr() const { return window.lock(); }
    bool isMouseDown() const;
    bool isMouseUp() const;
    bool isMouseDragged() const;
    bool isMouse() const; // any press, release, drag or move
    // A mouse event of a finger (subtype 3) or a pen (subtype 1).
    bool isFingerOrPen() const;
    // The location in screen coordinates (converted through the window).
    Point locationInScreen() const;

    // Factories stamp the timestamp from the process clock and a fresh
    // event number.
    static Event mouse(EventType type, Point location, std::shared_ptr<Window> window = nullptr,
                       uint64_t modifiers = 0, int clickCount = 1);
    static Event key(EventType type, int keyCode, std::string characters,
                     std::shared_ptr<Window> window = nullptr, uint64_t modifiers = 0);
    static Event scroll(Point location, double dx, double dy,
                        std::shared_ptr<Window> window = nullptr, bool precise = true);
};

// A registration of an event monitor; empty when default-constructed.
class MonitorToken {
public:
    MonitorToken() = default;
    explicit MonitorToken(uint64_t id) : id_(id) {}
    uint64_t id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    friend bool operator==(const MonitorToken&, const MonitorToken&) = default;
private:
    uint64_t id_ = 0;
};

class EventMonitor {
public:
    // Returning nothing swallows the event; returning an event passes that
    // one on (changed or not).
    using LocalHandler = std::function<std::optional<Event>(const Event&)>;
    using GlobalHandler = std::function<void(const Event&)>;

    // Main thread only. Handlers run in registration order.
    static MonitorToken addLocal(EventMask mask, LocalHandler handler);
    static MonitorToken addGlobal(EventMask mask, GlobalHandler handler);
    // Unknown or removed tokens are ignored; safe inside a handler.
    static void remove(MonitorToken token);

    // The application's dispatch runs these for each of its own events.
    static std::optional<Event> runLocal(const Event& event);
    // An event that went to another application: global monitors see it,
    // and the application reacts as the platform does (transient popovers
    // close). The window server and tests call this.
    static void deliverGlobal(const Event& event);

    static size_t localCount();
    static size_t globalCount();
    static void removeAllForTests();

    // Where other applications' events come from in a running app: called
    // with true when the first global monitor is added and false when the
    // last goes. The app wires it to the input layer; unset, only
    // deliverGlobal's callers feed the global monitors.
    static inline std::function<void(bool listen)> otherAppsFeed;
};

} // namespace platform::ui
