#pragma once
// The seats of the app's own status items and where those items sit; the
// divider pairs (DividerPairs.hpp), the notch and the bar strips
// (OwnPlacement.hpp) and the seat store (SeatStore.hpp) come with it.
//
// A seat is the number the system stores under "NSStatusItem Preferred
// Position " + autosave name in the app's defaults; a larger seat sits
// further left, and an item created with none lands at the far left, behind
// the always-hidden divider. The seats follow a fixed ladder around the
// divider's seat; each divider is welded to its marker one gap away; the logo
// stays right of the main divider; and on a notched display no control may
// sit in the camera housing's dead zone, where it is neither drawn nor
// clickable.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/barstate/OwnItemNames.hpp"
#include "Orvelline/census/DividerPairs.hpp"
#include "Orvelline/census/OwnPlacement.hpp"
#include "Orvelline/census/SeatStore.hpp"

namespace orv::OwnItems {

// Seat ladder ---------------------------------------------------------------

// Leftmost first: the always-hidden divider down to the combined item.
extern const std::vector<Rung> positionLadder;
inline constexpr double defaultSeparatorPosition = 908;
// From macOS 27 the menu-bar agent moves what does not fit into its overflow
// menu, leftmost first: a fresh logo takes this seat, right of every other
// app's item and left of the system's own.
inline constexpr double rightEndLogoSeat = 300;
extern const std::set<std::string> neverHandDraggable; // the two dividers
extern const std::set<std::string> neverMarkable;      // the logo and the toggle
using SeatStore::seatSnapshotKey;
inline constexpr const char* draggedKeysKey = "orvellineDraggedKeys";

// A name's offset on the ladder; nothing for a name not on it.
std::optional<double> ladderOffset(const std::string& name);

enum class RebuildPhase { snapshot, teardown, restore, create };
const char* rawValue(RebuildPhase phase);
extern const std::vector<RebuildPhase> rebuildPhaseOrder;

// Seeds one item's seat before its status item exists: the remembered
// snapshot seat, else the ladder's. Nothing when a seat is stored or the name
// is neither remembered nor on the ladder. Returns the seat written.
std::optional<double> ensureSeat(const std::string& name);
std::optional<double> seatToSeed(const std::string& name, std::optional<double> current,
                                 std::optional<double> snapshot, double anchor);
// Writes the ladder seats of every item the person did not place by hand;
// no anchor: the divider's seat, else 908.
void seedPositions(std::optional<double> anchor = std::nullopt);
std::vector<std::pair<std::string, double>> seededPositions(double anchor);
// Logo and toggle back onto their rungs, whatever the marks say.
void forceSeedControlSeats(std::optional<double> anchor = std::nullopt);

// The seat snapshot is the seat store's.
using SeatStore::currentSeats;
using SeatStore::eatenSeats;
using SeatStore::restoreEatenSeats;
using SeatStore::snapshotSeats;
using SeatStore::storedSnapshot;
// Snapshot, teardown, restore, create: seats a teardown dropped are back
// before anything is created. Returns the names restored.
std::vector<std::string> rebuildPreservingSeats(const std::function<void()>& teardown,
                                                const std::function<void()>& create);
bool restoreIsLoadBearing(const std::vector<RebuildPhase>& phases);

// Hand-placed marks: the two dividers always count as placed by the person.
std::set<std::string> userPlacedKeys();
std::set<std::string> draggedKeys();
void markDragged(const std::vector<std::string>& names);
void forgetDragged();
std::vector<std::string> scrubImpossibleDragMarks();
// Every stored "NSStatusItem Preferred Position orvelline." key.
std::vector<std::string> savedPositionKeys();
void forgetSavedPositions();

} // namespace orv::OwnItems
