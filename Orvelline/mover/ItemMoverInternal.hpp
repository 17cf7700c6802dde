#pragma once
// The item mover's inner steps, shared by its sources and their tests.
#include <functional>

#include "Orvelline/mover/ItemMover.hpp"

namespace orv::ItemMover::detail {

// The census a move reads, and its way of waiting (turning the main loop
// for a foreground move, sleeping the thread for a background one).
using Bar = std::function<std::vector<BarItem>()>;
using Pump = std::function<void(double seconds)>;

// Moves begun and not yet finished (main thread).
extern int movesInFlight;

struct Choice {
    BarItem neighbor;
    Side side;
};
// A right-of move becomes a left-of move beside whatever sits directly right
// of the neighbour on its strip, when anything does.
Choice chooseNeighbor(const BarItem& item, Side side, const BarItem& neighbor, const std::vector<BarItem>& census);

Outcome moveExact(const BarItem& item, Side side, const BarItem& neighbor, double sinceLastMove, const Bar& bar,
                  const Pump& pump);
Outcome movePointer(const BarItem& item, Side side, const BarItem& neighbor, const Pump& pump);

// One window route: posts its press and release, then watches 0.6 s.
enum class Attempt { landed, alreadyInPlace, missed, unreadable };
Attempt attemptRoute(Route route, const BarItem& item, Side side, const BarItem& neighbor, const WindowMatch& window,
                     const Pump& pump);

// The pointer before the gesture; hides the cursor. restore() puts it back.
struct PointerKeeper {
    platform::Point at;
    PointerKeeper();
    void restore() const;
};

std::string whole(double v);
std::string sentence(const BarItem& item, Side side, const BarItem& neighbor);

} // namespace orv::ItemMover::detail
