#pragma once
// Core Graphics events of the simulated Mac: event sources, mouse and key
// events with their fields, posting at the HID or session tap (which reach
// the window server and act on it as macOS would) or to a process, the
// input counters and idle time, event taps and global monitors, and the
// cursor.
//
// Posting needs the PostEvent or Accessibility grant seen by this process;
// without it posts are dropped silently. Posts to a pid reach only that
// process's event queue (recorded), never the window server, unless the knob
// landingRoutes names "pid".
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/windowserver/EventType.hpp"
#include "platform/windowserver/Geometry.hpp"

namespace platform::events {

using EventType = ws::EventType;

inline constexpr uint64_t maskBit(EventType t) { return uint32_t(t) < 64 ? (uint64_t(1) << uint32_t(t)) : 0; }
// For the idle query: any input type.
inline constexpr uint32_t kAnyInputEventType = 0xFFFFFFFF;

// One flag word for events and the application's modifier state.
inline constexpr uint64_t kFlagCapsLock = 0x10000;
inline constexpr uint64_t kFlagShift = 0x20000;
inline constexpr uint64_t kFlagControl = 0x40000;
inline constexpr uint64_t kFlagOption = 0x80000;
inline constexpr uint64_t kFlagCommand = 0x100000;
inline constexpr uint64_t kFlagFunction = 0x800000;

inline constexpr int kKeyCodeCommand = 55;
inline constexpr int kKeyCodeEscape = 53;
inline constexpr double kDoubleClickInterval = 0.5;

enum class SourceState : int { Private = -1, CombinedSession = 0, HIDSystem = 1 };
enum class TapLocation { HID, Session, AnnotatedSession };

// Integer fields of an event.
enum class Field {
    MouseEventNumber,
    ClickState,
    MouseButton,
    TargetPid,
    WindowUnderPointer,
    WindowThatCanHandle,
    Raw51,
    ScrollDeltaX,
    ScrollDeltaY,
    KeyCode,
    SourceUserData,
    MouseSubtype,
    KeyboardAutorepeat,
};

class EventSource {
public:
    // Absent when the knob eventSourceFails is on.
    static std::shared_ptr<EventSource> create(SourceState state);
    SourceState state() const { return state_; }

    // Local-event suppression settings: recorded, no effect.
    void setLocalEventsSuppressionInterval(double seconds) { suppressionInterval_ = seconds; }
    void setLocalEventsFilterDuringSuppressionState(uint32_t filter, int suppressionState);
    double localEventsSuppressionInterval() const { return suppressionInterval_; }

    // Presses counted at the HID level (left, right, other downs), read as
    // unsigned 32-bit counts; every other type counts 0.
    static uint32_t counterForEventType(SourceState state, EventType type);
    static double secondsSinceLastEventType(SourceState state, uint32_t type);
    static uint64_t flagsState(SourceState state);

    explicit EventSource(SourceState s) : state_(s) {}

private:
    SourceState state_;
    double suppressionInterval_ = 0.25;
    uint32_t filters_[2] = {0, 0};
};

struct Event {
    EventType type = EventType::Null;
    Point location; // global
    uint64_t flags = 0;
    uint64_t timestamp = 0; // uptime nanoseconds
    std::optional<SourceState> source;
    int64_t mouseEventNumber = 0;
    int64_t clickState = 0;
    int64_t mouseButton = 0;
    int64_t targetPid = 0;
    int64_t windowUnderPointer = 0;
    int64_t windowThatCanHandle = 0;
    int64_t raw51 = 0;
    int64_t scrollDeltaX = 0;
    int64_t scrollDeltaY = 0;
    // The same scroll in points, fractional for a trackpad's swipe.
    double scrollPointDeltaX = 0;
    double scrollPointDeltaY = 0;
    int64_t keyCode = 0;
    // What a key press types, when it is not what its key types on a US
    // layout (capitals, punctuation, emoji); empty means the key's own.
    std::string characters;
    int64_t sourceUserData = 0;
    // Mouse events: 0 a mouse, 1 a tablet point (a pen), 3 a touch.
    int64_t subtype = 0;
    // Key downs: an automatic repeat of a held key.
    bool autorepeat = false;

    static Event mouse(const EventSource* source, EventType type, Point at, int button = 0);
    static Event keyboard(const EventSource* source, int keyCode, bool down);
    static Event scroll(const EventSource* source, int32_t dy, int32_t dx = 0);
    // A null event: its location is the pointer.
    static Event null();

    int64_t integerField(Field f) const;
    void setIntegerField(Field f, int64_t value);
};

void post(TapLocation tap, const Event& event);
void postToPid(int pid, const Event& event);

// Preflights and requests (privacy).
bool postEventPreflight();
bool postEventRequest();
bool listenEventPreflight();
bool listenEventRequest();

// What this process posted, for tests and the tool.
struct PostRecord {
    Event event;
    std::string route; // "hid", "session", "pid"
    int targetPid = 0;
    bool permitted = false; // the poster held the grant
    bool reached = false;   // acted on the window server
    bool lifted = false;    // started a Command-drag
    bool moved = false;     // a drop moved an item
};
std::vector<PostRecord> postLog();
void clearPostLog();

// A person's input (the `simmac` tool, tests): reaches the window server
// like a HID event; click counts follow the double-click rule.
void personEvent(Event event);
// The app an event is aimed at: the frontmost app for a key, else the owner
// of what lies under the pointer (the front app for the empty bar).
int aimedAt(const Event& event);

// Event taps --------------------------------------------------------------

enum class TapPlacement { Head, Tail };
enum class TapOptions { Default, ListenOnly };
// Returns the event to pass on (active taps); ignored for listen-only taps.
using TapCallback = std::function<std::optional<Event>(EventType type, const Event& event)>;

class EventTap : public std::enable_shared_from_this<EventTap> {
public:
    // Absent when the grant is missing (an active tap needs Accessibility; a
    // listen-only tap with key types needs Input Monitoring) or under the
    // knob tapCreateFails.
    static std::shared_ptr<EventTap> create(TapLocation location, TapPlacement placement, TapOptions options,
                                            uint64_t mask, TapCallback callback);
    ~EventTap();

    void enable(bool on);
    bool isEnabled() const;
    // Removes the tap; a running run() returns.
    void invalidate();
    bool isValid() const;

    // Delivers on the calling thread, in order, until stop() or invalidate().
    void run();
    void stop();
    // Delivers on the main queue instead.
    void attachToMainLoop();

    // Disables every tap of this process; each receives its notice once.
    static void disableAll(bool byTimeout);

    struct Impl;
    explicit EventTap(std::shared_ptr<Impl> impl);

private:
    std::shared_ptr<Impl> impl_;
};

// Global monitors: events of other applications (the target is the app
// under the pointer, else the frontmost). Left-mouse-down and scroll need no
// grant; key types need Accessibility. Handlers run on the main queue.
std::optional<uint64_t> addGlobalMonitor(uint64_t mask, std::function<void(const Event&)> handler);
void removeGlobalMonitor(uint64_t token);

// The cursor.
void hideCursor();
void showCursor();
bool cursorVisible();
int cursorHideCount();
void warpMouseCursorPosition(Point global);
void associateMouseAndCursorPosition(bool connected);
bool mouseAndCursorAssociated();

// `simmac tap disable <pid> timeout|input`: the taps of that process.
void disableTapsOf(int pid, bool byTimeout);

// Delivers taps and monitors of this process for events that reached the
// window server in another process (wired up on first tap or monitor).
void startListening();

} // namespace platform::events
