#pragma once
// The welded divider pairs: each divider sits one gap left of its marker, and
// a divider moved by hand takes its marker along; the seats of the two
// controls around them.
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/census/SeatStore.hpp"

namespace orv::OwnItems {

using Seats = SeatStore::Seats;

struct Rung {
    std::string name;
    double offset = 0; // from the divider's seat
};

struct DividerPair {
    std::string spacer; // the divider
    std::string marker;
};
extern const std::vector<DividerPair> dividerPairs;
// Welded: spacer seat = marker seat + gap (the spacer sits left of its marker).
inline constexpr double dividerPairGap = 28;
// Spacer name to [spacer seat, marker seat] as each pair last stood welded.
inline constexpr const char* weldedPairsKey = "orvellineWeldedPairs";

std::optional<std::pair<double, double>> pairedSeats(std::optional<double> spacerSeat,
                                                     std::optional<double> markerSeat, bool movedSpacer, double gap);
struct Welded {
    Seats seats;
    std::vector<std::string> fixed;
};
Welded weldedSeats(const Seats& seats, double gap, double logoOffset = -2);
Seats controlSeats(double anchor, const std::vector<Rung>& ladder);
Seats settleOnce(const Seats& seats, const std::vector<Rung>& ladder, bool weldLogo, bool forceControls);
// Welds both pairs; a spacer moved off a marker that stayed (by the seats
// the pair last stood welded at) takes its marker along instead.
std::vector<std::string> enforceDividerPairs();
// Remembers the pairs that stand welded now (written only when one changed):
// a pair seeded at its items' first creation is known as welded from then.
void noteDividerWelds();
std::vector<std::string> repairDividerPairs(const std::set<std::string>& movedNames);
std::set<std::string> withPartners(const std::set<std::string>& names);

using SeatMove = SeatStore::SeatMove;
std::vector<SeatMove> carriedReadouts(double newLogo, double oldDivider,
                                      const std::vector<std::pair<std::string, double>>& readouts, double gap);

} // namespace orv::OwnItems
