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
// Spacer name to [spacer seat, marker seat] of a pair left apart because the
// marker's place beside its dragged spacer lay under the notch.
inline constexpr const char* apartPairsKey = "orvellinePairsApart";

std::optional<std::pair<double, double>> pairedSeats(std::optional<double> spacerSeat,
                                                     std::optional<double> markerSeat, bool movedSpacer, double gap);
struct Welded {
    Seats seats;
    std::vector<std::string> fixed;
};
// Pairs named by their spacer are left as they stand.
Welded weldedSeats(const Seats& seats, double gap, double logoOffset = -2, const std::set<std::string>& leave = {});
Seats controlSeats(double anchor, const std::vector<Rung>& ladder);
Seats settleOnce(const Seats& seats, const std::vector<Rung>& ladder, bool weldLogo, bool forceControls);
// What becomes of a pair: the one rule of the drop's follow and of every
// later weld (launch, rebuild, restore, a drag noticed in the seats), so they
// cannot disagree. A spacer moved off a marker that stayed (by the seats the
// pair last stood welded at) takes its marker along, unless the marker's new
// place lies under the notch: then both stay as they are. `placeUnderNotch`
// is what a reading of the bar after the drop says of that place; without
// one, a pair still at the seats it was last left apart at stays apart.
enum class PairStep { welded, follow, apart, reweld };
using SeatPair = std::pair<double, double>;
PairStep pairStep(double spacer, double marker, std::optional<SeatPair> weldedAt, std::optional<SeatPair> apartAt,
                  std::optional<bool> placeUnderNotch, double gap);
// That rule for the main pair at its stored seats.
PairStep mainPairStep(std::optional<bool> placeUnderNotch);
// Welds both pairs by that rule; `mainPlaceUnderNotch` is the reading of the
// main pair's marker place, when one was just taken (a pair it leaves apart
// is remembered so).
std::vector<std::string> enforceDividerPairs(std::optional<bool> mainPlaceUnderNotch = std::nullopt);
// Remembers the pairs that stand welded now (written only when one changed):
// a pair seeded at its items' first creation is known as welded from then.
void noteDividerWelds();
std::vector<std::string> repairDividerPairs(const std::set<std::string>& movedNames);
std::set<std::string> withPartners(const std::set<std::string>& names);

using SeatMove = SeatStore::SeatMove;
std::vector<SeatMove> carriedReadouts(double newLogo, double oldDivider,
                                      const std::vector<std::pair<std::string, double>>& readouts, double gap);

} // namespace orv::OwnItems
