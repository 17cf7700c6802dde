// The pointer route: a real Command-drag with the system pointer, for an
// item whose status window cannot be found. A real press can silently fail
// (a closed lid, a display that is off), so the system's press count is read
// before and after.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "Orvelline/mover/ItemMover.hpp"
#include "Orvelline/mover/ItemMoverInternal.hpp"
#include "Orvelline/barstate/SyntheticMouse.hpp"
#include "Orvelline/foundation/DragStyles.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/barstate/BarServices.hpp"
#include "platform/events/Events.hpp"
#include "platform/events/SyntheticDrag.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::ItemMover {

namespace ev = platform::events;
using platform::Point;

namespace {

// A whole decimal number: an optional sign, then digits only, within 64 bits.
std::optional<int64_t> wholeNumber(const char* text) {
    if (!text || !*text) return std::nullopt;
    const char* p = text + ((*text == '+' || *text == '-') ? 1 : 0);
    if (!*p) return std::nullopt;
    for (const char* c = p; *c; ++c)
        if (*c < '0' || *c > '9') return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (errno == ERANGE || *end) return std::nullopt;
    return int64_t(v);
}

int64_t envValue(const char* name, int64_t fallback) {
    auto v = wholeNumber(std::getenv(name));
    if (!v) return fallback;
    return *v < 0 ? 0 : *v;
}

// A pause beyond what a 32-bit count of microseconds holds (about 71
// minutes) means nothing, so it stops there.
double cappedPause(double seconds) {
    constexpr double cap = double(std::numeric_limits<uint32_t>::max() / 1000) / 1000.0;
    return std::min(seconds, cap);
}

} // namespace

PointerTiming pointerTiming() {
    PointerTiming t;
    t.holdMs = envValue("ORVELLINE_DRAG_HOLD_MS", 250);
    t.steps = envValue("ORVELLINE_DRAG_STEPS", 16);
    t.stepMs = envValue("ORVELLINE_DRAG_STEP_MS", 16);
    if (t.steps == 0) t.steps = 1;
    return t;
}

std::vector<Point> dragPath(Point from, Point to, int64_t steps) {
    const int64_t n = ev::cappedSteps(steps);
    std::vector<Point> path;
    for (int64_t i = 1; i <= n; ++i) path.push_back(ev::dragPoint(from, to, i, n));
    return path;
}

int64_t leftPressCount() {
    return int64_t(ev::EventSource::counterForEventType(ev::SourceState::HIDSystem, ev::EventType::LeftMouseDown));
}

bool pressRegistered(int64_t before, int64_t after) { return after > before || (before == 0 && after == 0); }

namespace detail {

Outcome movePointer(const BarItem& item, Side side, const BarItem& neighbor, const Pump& pump, double reach) {
    auto itemFrame = frame(item.el);
    auto neighborFrame = itemFrame ? frame(neighbor.el) : std::nullopt;
    if (!itemFrame || !neighborFrame) {
        EventLog::record("move.unmatched", item.app + ": pointer route could not read the frames");
        return Outcome(false, std::nullopt, "The bar could not be read, so nothing was moved.", false);
    }
    if (landed(*itemFrame, *neighborFrame, side, reach))
        return Outcome::landedAt(std::nullopt, alreadyInPlace(*itemFrame), *itemFrame);
    if (!sameStrip(*itemFrame, *neighborFrame, 12)) {
        EventLog::record("move.unmatched", item.app + ": pointer route refused, " + neighbor.app +
                                               " is not on the same bar strip");
        return Outcome(false, std::nullopt, item.app + " and " + neighbor.app + " are not on the same bar; nothing was moved.",
                       false);
    }
    if (!platform::MainLoop::isMainThread() && BarServices::secondsSinceLastInputNow() < 1.5) {
        EventLog::record("move.deferred", item.app + ": the Mac came into use before the drag; nothing posted");
        return Outcome(false, std::nullopt, "The Mac came into use, so " + item.app + " was left for the next quiet moment.",
                       false);
    }
    auto source = ev::EventSource::create(ev::SourceState::HIDSystem);
    if (!source) return Outcome(false, std::nullopt, "macOS refused an input source; nothing changed.", false);
    const PointerTiming timing = pointerTiming();
    const Point press{itemFrame->midX(), itemFrame->midY()};
    const Point drop = dropPoint(*neighborFrame, side);
    PointerKeeper pointer;

    int64_t before = 0;
    ev::SyntheticDrag drag(source, press, drop, DragStyles::itemMove(timing.holdMs, timing.steps, timing.stepMs),
                           {[](ev::Event& e) { SyntheticMouse::stamp(e, e.type); }, {}});
    // The hold and the steps wait through the caller's pump: on the main
    // thread the run loop keeps turning meanwhile.
    drag.run([&pump](double seconds) { pump(cappedPause(seconds)); }, [&](ev::SyntheticDrag::Stage stage) {
        if (stage == ev::SyntheticDrag::Stage::Press) before = leftPressCount();
    });

    const int64_t after = leftPressCount();
    const std::string what = item.app + " " + rawValue(side) + " " + neighbor.app;
    if (!pressRegistered(before, after)) {
        EventLog::record("move.missed", what + ": the press never registered (press count stayed " +
                                            std::to_string(after) +
                                            "); this Mac's screen is not taking clicks, most likely the lid is closed "
                                            "or the display is off");
        pointer.restore();
        return Outcome(false, std::nullopt,
                       "This Mac's screen is not taking clicks right now (lid closed or display off); nothing changed.",
                       true);
    }
    std::string position = "item x " + whole(itemFrame->minX());
    const double deadline = platform::Clock::uptime() + 1.0;
    while (platform::Clock::uptime() < deadline) {
        pump(0.05);
        auto i = frame(item.el);
        auto n = i ? frame(neighbor.el) : std::nullopt;
        if (!i || !n) continue;
        position = "item x " + whole(i->minX()) + "-" + whole(i->maxX()) + ", " + neighbor.app + " x " +
                   whole(n->minX()) + "-" + whole(n->maxX());
        if (landed(*i, *n, side, reach)) {
            EventLog::record("move.landed", what + " via pointer");
            pointer.restore();
            return Outcome::landedAt(Route::pointer, sentence(item, side, neighbor, *i), *i);
        }
    }
    EventLog::record("move.missed", what + ": pointer route did not land (" + position + "; hold " +
                                        std::to_string(timing.holdMs) + " ms, " + std::to_string(drag.steps()) +
                                        " steps)");
    pointer.restore();
    return Outcome(false, std::nullopt, missed(item, neighbor, *itemFrame), false);
}

} // namespace detail

} // namespace orv::ItemMover
