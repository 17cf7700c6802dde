// The item mover's entry points, its reads of the icon's status window and
// the four window routes with their landing watch.
#include "Orvelline/mover/ItemMover.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/barstate/HandMoves.hpp"
#include "Orvelline/mover/ItemMoverInternal.hpp"
#include "Orvelline/census/ItemText.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/barstate/SyntheticMouse.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "platform/events/Events.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/runloop/ThreadSleep.hpp"
#include "Orvelline/foundation/WholeNumber.hpp"

namespace orv::ItemMover {

bool foregroundMoveActive = false;

bool behindNotch(std::optional<platform::Rect> at) {
    if (!at) return false;
    const auto gap = OwnItems::notchGap();
    return gap && OwnItems::inNotch(at->minX(), at->width(), at->minY(), *gap);
}

Outcome Outcome::landedAt(std::optional<Route> route, std::string summary, std::optional<platform::Rect> at) {
    Outcome o(true, route, std::move(summary), false);
    o.behindNotch = ItemMover::behindNotch(at);
    return o;
}

namespace detail {

int movesInFlight = 0;

namespace {

namespace ev = platform::events;
using platform::Point;
using platform::Rect;

constexpr double kMinGap = 0.6;         // between the starts of two synthetic moves
constexpr double kAttemptPause = 0.25;  // before the second and third read attempts
constexpr double kReadPause = 0.1;      // between the two reads of one attempt
constexpr double kRouteWatch = 0.6;     // each route's time to land
constexpr double kPoll = 0.05;
constexpr double kPostGap = 0.015;      // between press and release of a posted route
constexpr double kStripTolerance = 12;

const char* const kNotGranted = "Accessibility is not granted, so no icon can be moved.";

platform::SerialQueue& moveQueue() {
    static auto* q = new platform::SerialQueue("com.zentrova.orvelline.itemmover", platform::QoS::UserInitiated);
    return *q;
}

// One read of the item: its frame, the window list and the window holding it.
struct Read {
    Rect frame;
    std::vector<LiveWindow> windows;
    std::optional<WindowMatch> window;
    std::optional<Rect> windowBounds;
    std::vector<BarItem> items; // the census of this read
};

std::optional<Read> readItem(const BarItem& item, const Bar& bar) {
    auto f = frame(item.el);
    const std::vector<BarItem> items = bar();
    if (!f) return std::nullopt;
    Read r;
    r.frame = *f;
    r.windows = liveWindows();
    std::vector<Rect> others;
    for (const BarItem& i : items)
        if (!(i.el == item.el)) others.push_back(i.frame);
    r.window = window(*f, others, r.windows);
    if (r.window)
        for (const LiveWindow& w : r.windows)
            if (w.id == r.window->id) {
                r.windowBounds = w.bounds;
                break;
            }
    r.items = items;
    return r;
}

std::string describe(const Read& r) {
    std::vector<std::string> near;
    for (const LiveWindow& w : r.windows)
        if (w.layer == statusLevel && std::abs(w.bounds.midY() - r.frame.midY()) <= 12 &&
            std::abs(w.bounds.midX() - r.frame.midX()) < 80)
            near.push_back("x " + whole(w.bounds.minX()) + " w " + whole(w.bounds.width()));
    return "icon x " + whole(r.frame.minX()) + " w " + whole(r.frame.width()) +
           "; status windows near it: " + ItemText::joined(near, ", ");
}

// The press and release of a window route, made from one source.
struct Pair {
    ev::Event down, up;
};

Pair makePair(const ev::EventSource& source, Route route, Point press, Point drop, const WindowMatch& window,
              int32_t target) {
    Pair p{ev::Event::mouse(&source, ev::EventType::LeftMouseDown, route == Route::relay ? Point{20000, 20000} : press),
           ev::Event::mouse(&source, ev::EventType::LeftMouseUp, drop)};
    SyntheticMouse::stamp(p.down, ev::EventType::LeftMouseDown);
    SyntheticMouse::stamp(p.up, ev::EventType::LeftMouseUp);
    for (ev::Event* e : {&p.down, &p.up}) {
        e->setIntegerField(ev::Field::TargetPid, target);
        e->setIntegerField(ev::Field::WindowUnderPointer, window.id);
        e->setIntegerField(ev::Field::WindowThatCanHandle, window.id);
        e->setIntegerField(ev::Field::Raw51, window.id);
        e->setIntegerField(ev::Field::ClickState, 1);
    }
    p.down.flags = ev::kFlagCommand;
    p.up.flags = route == Route::relay ? 0 : ev::kFlagCommand;
    return p;
}

// Local mouse, keyboard and system-defined events stay permitted while the
// relay's press is held.
void permitLocalEvents() {
    constexpr uint32_t permitAll = 1 | 2 | 4;
    for (ev::SourceState state : {ev::SourceState::HIDSystem, ev::SourceState::CombinedSession}) {
        auto source = ev::EventSource::create(state);
        if (!source) continue;
        source->setLocalEventsFilterDuringSuppressionState(permitAll, 1); // remote mouse drag
        source->setLocalEventsFilterDuringSuppressionState(permitAll, 0); // suppression interval
        source->setLocalEventsSuppressionInterval(0);
    }
}

void postRoute(Route route, const Pair& p, int32_t target, const Pump& pump) {
    switch (route) {
    case Route::relay:
        permitLocalEvents();
        ev::post(ev::TapLocation::Session, p.down);
        ev::postToPid(target, p.down);
        pump(kPoll);
        ev::post(ev::TapLocation::Session, p.up);
        ev::postToPid(target, p.up);
        break;
    case Route::windowOwner:
    case Route::itemApp:
        ev::postToPid(target, p.down);
        pump(kPostGap);
        ev::postToPid(target, p.up);
        break;
    case Route::session:
        ev::post(ev::TapLocation::Session, p.down);
        pump(kPostGap);
        ev::post(ev::TapLocation::Session, p.up);
        break;
    case Route::pointer: break;
    }
}

Outcome unmatched(const BarItem& item, const std::string& reason) {
    EventLog::record("move.unmatched", item.app + ": " + reason);
    return Outcome(false, std::nullopt,
                   "Could not find " + item.app + "'s icon window, so the move was not attempted.", false);
}

} // namespace

std::string whole(double v) { return wholeText(v); }


std::string sentence(const BarItem& item, Side side, const BarItem& neighbor, std::optional<Rect> landedAt) {
    const std::string moved = "Moved " + item.app + (side == Side::rightOf ? " right of " : " left of ") + neighbor.app;
    if (behindNotch(landedAt)) return moved + ", but it sits behind the notch, where the bar draws nothing.";
    return moved + ".";
}

std::string alreadyInPlace(Rect at) {
    if (behindNotch(at)) return "Already in place, but it sits behind the notch, where the bar draws nothing.";
    return "Already in place.";
}

std::string missed(const BarItem& item, const BarItem& neighbor, std::optional<Rect> before) {
    const std::string head = "macOS did not accept the move for " + item.app + "; ";
    const auto now = frame(item.el);
    if (!now) return head + "the bar no longer shows " + item.app + " where it can be read.";
    if (!before || agree(*before, *now)) return head + "nothing changed.";
    const auto n = frame(neighbor.el);
    std::string where = "the bar now shows " + item.app + " at x " + whole(now->minX());
    if (n) where += ", with " + neighbor.app + " at x " + whole(n->minX());
    return head + where + ".";
}

double reachFor(const BarItem& item, Side side, const BarItem& neighbor, const std::vector<BarItem>& census,
                std::optional<Rect> itemFrame, std::optional<Rect> windowBounds) {
    std::vector<Rect> frames;
    const BarItem* freshNeighbor = nullptr;
    for (const BarItem& c : census) {
        frames.push_back(c.frame);
        if (c.el == neighbor.el) freshNeighbor = &c;
    }
    const Rect right = side == Side::leftOf ? (freshNeighbor ? freshNeighbor->frame : neighbor.frame)
                                            : itemFrame.value_or(item.frame);
    std::optional<double> gap = gapLeftOf(right, frames);
    if (!gap && itemFrame && windowBounds) gap = windowBounds->width() - itemFrame->width();
    return landingReach(gap);
}

PointerKeeper::PointerKeeper() : at(ev::Event::null().location) { ev::hideCursor(); }

void PointerKeeper::restore() const {
    ev::warpMouseCursorPosition(at);
    ev::associateMouseAndCursorPosition(true);
    ev::showCursor();
}

Choice chooseNeighbor(const BarItem& item, Side side, const BarItem& neighbor, const std::vector<BarItem>& census) {
    if (side == Side::leftOf) return {neighbor, side};
    const BarItem* best = nullptr;
    for (const BarItem& c : census) {
        if (c.isOffscreen() || !(c.x() > neighbor.x() + 1) || !(std::abs(c.x() - item.x()) > 1)) continue;
        if (!sameStrip(c.frame, neighbor.frame, kStripTolerance)) continue;
        if (!best || c.x() < best->x()) best = &c;
    }
    if (best) return {*best, Side::leftOf};
    return {neighbor, side};
}

Attempt attemptRoute(Route route, const BarItem& item, Side side, const BarItem& neighbor, const WindowMatch& window,
                     const Pump& pump, double reach) {
    auto neighborFrame = frame(neighbor.el);
    auto itemFrame = neighborFrame ? frame(item.el) : std::nullopt;
    if (!neighborFrame || !itemFrame) return Attempt::unreadable;
    if (landed(*itemFrame, *neighborFrame, side, reach)) return Attempt::alreadyInPlace;
    const Point press{itemFrame->midX(), itemFrame->midY()};
    const Point drop = dropPoint(*neighborFrame, side);
    const int32_t target = route == Route::itemApp ? item.pid : window.owner;
    if (auto source = ev::EventSource::create(ev::SourceState::HIDSystem))
        postRoute(route, makePair(*source, route, press, drop, window, target), target, pump);
    const double deadline = platform::Clock::uptime() + kRouteWatch;
    while (platform::Clock::uptime() < deadline) {
        pump(kPoll);
        auto i = frame(item.el);
        auto n = i ? frame(neighbor.el) : std::nullopt;
        if (i && n && landed(*i, *n, side, reach)) return Attempt::landed;
    }
    return Attempt::missed;
}

Outcome moveExact(const BarItem& item, Side side, const BarItem& neighbor, double sinceLastMove, const Bar& bar,
                  const Pump& pump, const std::vector<BarItem>* justRead) {
    // A gap below zero means the wall clock went back; never wait longer than the gap itself.
    const bool paced = sinceLastMove < kMinGap;
    if (paced) pump(std::min(kMinGap, kMinGap - sinceLastMove));
    const Bar firstBar = justRead && !paced ? Bar([justRead] { return *justRead; }) : bar;

    std::string reason = "the icon's own frame could not be read";
    std::optional<WindowMatch> found;
    std::optional<Read> steady;
    for (int attempt = 1; attempt <= 3 && !found; ++attempt) {
        const bool last = attempt == 3;
        if (attempt > 1) pump(kAttemptPause);
        auto first = readItem(item, attempt == 1 ? firstBar : bar);
        if (!first) {
            if (last) return unmatched(item, reason);
            continue;
        }
        reason = describe(*first);
        pump(kReadPause);
        auto second = readItem(item, bar);
        if (!second || !agree(first->frame, second->frame)) {
            reason += " (moving between reads)";
            if (last) return unmatched(item, reason);
            continue;
        }
        if (usePointerRoute(first->window && first->windowBounds, true)) {
            if (last)
                return movePointer(item, side, neighbor, pump,
                                   reachFor(item, side, neighbor, first->items, first->frame, std::nullopt));
            continue;
        }
        if (!second->window || second->window->id != first->window->id || !second->windowBounds ||
            !agree(*first->windowBounds, *second->windowBounds)) {
            reason += " (window moving between reads)";
            if (last) return unmatched(item, reason);
            continue;
        }
        found = first->window;
        steady = std::move(first);
    }
    if (!found || !steady) return unmatched(item, reason); // not reached: every last attempt returns

    const double reach = reachFor(item, side, neighbor, steady->items, steady->frame, steady->windowBounds);
    PointerKeeper pointer;
    for (Route route : windowRoutes) {
        const Attempt a = attemptRoute(route, item, side, neighbor, *found, pump, reach);
        if (a == Attempt::unreadable) break;
        if (a == Attempt::alreadyInPlace) {
            pointer.restore();
            const Rect at = frame(item.el).value_or(steady->frame);
            return Outcome::landedAt(std::nullopt, alreadyInPlace(at), at);
        }
        if (a == Attempt::landed) {
            EventLog::record("move.landed", item.app + " " + rawValue(side) + " " + neighbor.app + " via " +
                                                rawValue(route));
            pointer.restore();
            const auto at = frame(item.el);
            return Outcome::landedAt(route, sentence(item, side, neighbor, at), at);
        }
    }
    EventLog::record("move.missed", item.app + " " + rawValue(side) + " " + neighbor.app + ": no route landed");
    pointer.restore();
    return Outcome(false, std::nullopt, missed(item, neighbor, steady->frame), false);
}

} // namespace detail

using namespace detail;

namespace {

Outcome moveForeground(const BarItem& item, Side side, const BarItem& neighbor,
                       const std::vector<BarItem>* census) {
    platform::assertMain("ItemMover::move");
    if (!QVPermissionProbes::accessibility()) return Outcome(false, std::nullopt, kNotGranted, false);
    if (movesInFlight != 0)
        return Outcome(false, std::nullopt,
                       "Orvelline is finishing another move; nothing changed. Try again in a moment.", false);
    movesInFlight = 1;
    foregroundMoveActive = true;
    HandMoves::beginOwnMove();
    const double now = platform::Clock::wall();
    const double gap = now - HandMoves::lastSyntheticMoveAt;
    HandMoves::lastSyntheticMoveAt = now;
    const std::vector<BarItem> walked = census ? std::vector<BarItem>{} : Census::menuBarItems();
    const Choice c = chooseNeighbor(item, side, neighbor, census ? *census : walked);
    // The census just walked serves the first read too (unless the move first waits out the gap).
    Outcome o = moveExact(item, c.side, c.neighbor, gap, [] { return Census::menuBarItems(); },
                          [](double t) { platform::MainLoop::runUntil(platform::Clock::uptime() + t); },
                          census ? census : &walked);
    HandMoves::lastSyntheticMoveAt = platform::Clock::wall();
    movesInFlight -= 1;
    foregroundMoveActive = false;
    HandMoves::endOwnMove();
    return o;
}

} // namespace

Outcome move(const BarItem& item, Side side, const BarItem& neighbor) {
    return moveForeground(item, side, neighbor, nullptr);
}

Outcome move(const BarItem& item, Side side, const BarItem& neighbor, const std::vector<BarItem>& census) {
    return moveForeground(item, side, neighbor, &census);
}

void moveInBackground(const BarItem& item, Side side, const BarItem& neighbor, std::function<void(Outcome)> done) {
    platform::assertMain("ItemMover::moveInBackground");
    if (!QVPermissionProbes::accessibility()) return done(Outcome(false, std::nullopt, kNotGranted, false));
    if (foregroundMoveActive)
        return done(Outcome(false, std::nullopt, "Orvelline is finishing another move; nothing changed.", false));
    if (!Census::mayWalk())
        return done(Outcome(false, std::nullopt, "The bar could not be read, so nothing was moved.", false));
    const double budget = Census::walkBudget;
    const double now = platform::Clock::wall();
    const double gap = now - HandMoves::lastSyntheticMoveAt;
    HandMoves::lastSyntheticMoveAt = now;
    movesInFlight += 1;
    HandMoves::beginOwnMove();
    moveQueue().async([item, side, neighbor, done = std::move(done), budget, gap] {
        Bar bar = [budget] { return Census::walk(budget).items; };
        const std::vector<BarItem> walked = bar();
        const Choice c = chooseNeighbor(item, side, neighbor, walked);
        Outcome o = moveExact(item, c.side, c.neighbor, gap, bar, [](double t) { platform::sleepThread(t); }, &walked);
        platform::MainLoop::post([done, o] {
            movesInFlight -= 1;
            HandMoves::lastSyntheticMoveAt = platform::Clock::wall();
            done(o);
            HandMoves::endOwnMove();
        });
    });
}

namespace {

// The item seen at `frame` and the item it is dropped left of to end at `toX`.
std::optional<std::pair<BarItem, BarItem>> fastPair(const std::vector<BarItem>& items, platform::Rect frame, double toX) {
    const BarItem* dragged = nullptr;
    for (const BarItem& i : items)
        if (std::abs(i.x() - frame.minX()) < 2 && std::abs(i.frame.midY() - frame.midY()) <= 12 &&
            std::abs(i.frame.width() - frame.width()) < 3) {
            dragged = &i;
            break;
        }
    if (!dragged) return std::nullopt;
    const BarItem* anchor = nullptr;
    for (const BarItem& i : items) {
        if (!(i.x() > 2) || std::abs(i.frame.midY() - dragged->frame.midY()) > 12) continue;
        if (!(toX < i.x() + i.frame.width()) || !(std::abs(i.x() - dragged->x()) > 1)) continue;
        if (!anchor || i.x() < anchor->x()) anchor = &i;
    }
    if (!anchor) return std::nullopt;
    return std::pair{*dragged, *anchor};
}

} // namespace

bool fastDrag(platform::Rect frame, double toX) {
    const auto pair = fastPair(Census::menuBarItems(), frame, toX);
    return pair && move(pair->first, Side::leftOf, pair->second).landed;
}

bool fastDragOffMain(platform::Rect frame, double toX, double sinceLastMove) {
    if (platform::MainLoop::isMainThread() || !Census::mayWalk()) return false;
    const double budget = Census::walkBudget;
    const Bar bar = [budget] { return Census::walk(budget).items; };
    const std::vector<BarItem> items = bar();
    const auto pair = fastPair(items, frame, toX);
    if (!pair) return false;
    const Choice c = chooseNeighbor(pair->first, Side::leftOf, pair->second, items);
    return moveExact(pair->first, c.side, c.neighbor, sinceLastMove, bar, [](double t) { platform::sleepThread(t); },
                     &items)
        .landed;
}

} // namespace orv::ItemMover
