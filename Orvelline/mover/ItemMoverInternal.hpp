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

// `justRead`: a census read just before, taken by the first read of the item
// in place of a walk unless the move first waits out the gap between moves.
Outcome moveExact(const BarItem& item, Side side, const BarItem& neighbor, double sinceLastMove, const Bar& bar,
                  const Pump& pump, const std::vector<BarItem>* justRead = nullptr);
// `reach` is the landing reach measured on the bar before the move.
Outcome movePointer(const BarItem& item, Side side, const BarItem& neighbor, const Pump& pump, double reach = 10);

// The landing reach of this move: from the gap the bar keeps left of the item
// that ends on the right of the pair (the neighbour for left-of, the item for
// right-of), else from the width the item's status window adds to its frame.
double reachFor(const BarItem& item, Side side, const BarItem& neighbor, const std::vector<BarItem>& census,
                std::optional<platform::Rect> itemFrame, std::optional<platform::Rect> windowBounds);

// One window route: posts its press and release, then watches 0.6 s.
enum class Attempt { landed, alreadyInPlace, missed, unreadable };
Attempt attemptRoute(Route route, const BarItem& item, Side side, const BarItem& neighbor, const WindowMatch& window,
                     const Pump& pump, double reach = 10);

// The pointer before the gesture; hides the cursor. restore() puts it back.
struct PointerKeeper {
    platform::Point at;
    PointerKeeper();
    void restore() const;
};

std::string whole(double v);
// "Moved …" for an item seen landed at `landedAt`; a landing in the notch's
// dead zone says the item is not drawn there.
std::string sentence(const BarItem& item, Side side, const BarItem& neighbor,
                     std::optional<platform::Rect> landedAt = std::nullopt);
std::string alreadyInPlace(platform::Rect at);
// The sentence of a move that did not land, saying what the bar shows now:
// "nothing changed" only when the item still sits where it was (`before`).
std::string missed(const BarItem& item, const BarItem& neighbor, std::optional<platform::Rect> before);

} // namespace orv::ItemMover::detail
