#pragma once
// Moves one status item of another application so that it ends directly
// left or right of a neighbour on the menu bar. macOS offers no call for
// this: an item changes place only when it is Command-dragged, so the mover
// posts synthetic Command-drags, addressed several ways (the routes), and
// after each one reads the item's frame again until it is seen beside its
// neighbour or the route's time runs out. Every move ends in one Outcome
// whose summary is a sentence for the person.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/census/Census.hpp"

namespace orv::ItemMover {

enum class Side { leftOf, rightOf };
const char* rawValue(Side side);
std::optional<Side> side(const std::string& raw);

// How a route addresses its press and release.
enum class Route {
    relay,       // press far off screen, release at the drop point; session tap and the window's owner
    windowOwner, // posted to the process that owns the icon's window
    itemApp,     // posted to the item's own process
    session,     // at the session event tap
    pointer,     // a real pointer drag at the HID event tap
};
const char* rawValue(Route route);
std::optional<Route> route(const std::string& raw);
inline constexpr std::array<Route, 5> allRoutes = {Route::relay, Route::windowOwner, Route::itemApp, Route::session,
                                                   Route::pointer};
// Tried in this order once the item's status window is known.
inline constexpr std::array<Route, 4> windowRoutes = {Route::relay, Route::windowOwner, Route::itemApp, Route::session};

struct Outcome {
    bool landed = false;          // seen beside the neighbour (also for "Already in place.")
    std::optional<Route> route;   // the route that landed; none when nothing landed or nothing had to move
    std::string summary;          // one sentence for the person
    bool pressDropped = false;    // the pointer route saw its press never register
    bool behindNotch = false;     // landed, but in the notch's dead zone, where the bar draws nothing

    Outcome(bool landed, std::optional<Route> route, std::string summary, bool pressDropped)
        : landed(landed), route(route), summary(std::move(summary)), pressDropped(pressDropped) {}
    // A landing seen at `at`, flagged when that lies behind the notch.
    static Outcome landedAt(std::optional<Route> route, std::string summary, std::optional<platform::Rect> at);
};

// The window layer of status-item windows.
inline constexpr int statusLevel = 25;

// True while a foreground move runs (main thread).
extern bool foregroundMoveActive;

// Main thread; blocks the caller for the whole move while the main run loop
// keeps turning. Refused while any move is in flight.
Outcome move(const BarItem& item, Side side, const BarItem& neighbor);
// The same over a census the caller has just read, with no wait since: it
// serves the choice of neighbour and the first read of the item, which the
// move would otherwise walk the bar again for.
Outcome move(const BarItem& item, Side side, const BarItem& neighbor, const std::vector<BarItem>& census);
// Main thread; the move runs on the mover's serial queue and `done` runs on
// the main thread (at once, before returning, for a refusal). Refused while
// a foreground move runs.
void moveInBackground(const BarItem& item, Side side, const BarItem& neighbor, std::function<void(Outcome)> done);
// Main thread: drags the item seen at `frame` so that it ends at `toX`.
bool fastDrag(platform::Rect frame, double toX);
// The same on a thread other than the main one (false on the main thread):
// walks and waits there, sleeping. `sinceLastMove`: seconds since the app's
// last own move began, which the caller read and stamped on the main thread.
bool fastDragOffMain(platform::Rect frame, double toX, double sinceLastMove);

// Drag timing of the pointer route, each overridable by the environment
// ("ORVELLINE_DRAG_HOLD_MS", "ORVELLINE_DRAG_STEPS", "ORVELLINE_DRAG_STEP_MS").
struct PointerTiming {
    int64_t holdMs = 250;
    int64_t steps = 16;
    int64_t stepMs = 16;
};
PointerTiming pointerTiming();
// The points of a straight drag, the start left out and the end exact.
std::vector<platform::Point> dragPath(platform::Point from, platform::Point to, int64_t steps);

// Status-item windows, frames and landing (global points, top-left origin).
struct LiveWindow {
    uint32_t id = 0;
    int32_t pid = 0;
    int64_t layer = 0;
    platform::Rect bounds;
};
struct WindowMatch {
    uint32_t id = 0;
    int32_t owner = 0;
    friend bool operator==(const WindowMatch&, const WindowMatch&) = default;
};
// The on-screen window list, in its order; malformed entries are skipped.
std::vector<LiveWindow> liveWindows();
// An item's frame read through Accessibility, or none.
std::optional<platform::Rect> frame(const platform::ax::Element& element);
bool holds(platform::Rect window, platform::Rect icon);
// The frame lies wholly in a notch's dead zone.
bool behindNotch(std::optional<platform::Rect> at);
// The one status window holding the icon and no other icon, whoever owns it.
std::optional<WindowMatch> window(platform::Rect icon, const std::vector<platform::Rect>& others,
                                  const std::vector<LiveWindow>& windows);
bool sameStrip(platform::Rect a, platform::Rect b, double tolerance);
// Two reads agree: x, y and width each within 1 point.
bool agree(platform::Rect a, platform::Rect b);
// One point inside the neighbour's edge on the asked side, at its vertical centre.
platform::Point dropPoint(platform::Rect neighbor, Side side);
// Beside the neighbour: within 2 points inside its edge and at most `reach`
// points out from it.
bool landed(platform::Rect item, platform::Rect neighbor, Side side, double reach = 10);
// How far out from the neighbour a landed item may sit: 10 points, or the
// gap the bar keeps between neighbours and 2 where that gap is wider. The
// gap is measured on the bar, never taken from the spacing keys: items keep
// the spacing they were created with.
double landingReach(std::optional<double> gap);
// The gap left of `right`: to the nearest frame ending left of it on its strip.
std::optional<double> gapLeftOf(platform::Rect right, const std::vector<platform::Rect>& frames);
bool usePointerRoute(bool windowFound, bool framesAgree);

// The system's count of left presses (HID state), and whether a press
// registered between two counts (a counter stuck at 0 cannot be read).
int64_t leftPressCount();
bool pressRegistered(int64_t before, int64_t after);

// The move probe: the arguments after "--move-probe"; the exit status.
int probe(const std::vector<std::string>& args);
// The mover's pure rules, one call of `check` per named check; posts nothing.
using Check = std::function<void(const std::string& name, bool passed)>;
void selfTest(const Check& check);

} // namespace orv::ItemMover
