#pragma once
// The one path by which a placement change reaches both the saved plan and
// the live bar: the plan is edited and saved first, then the real item is
// Command-dragged beside a neighbour of its new zone and read back. Keeps no
// state between calls. Main thread only.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/mover/ItemMover.hpp"

namespace orv::RowMove {

// What an item is placed beside.
struct Anchor {
    enum class Kind { neighbor, mainDivider, row2Spacer };
    Kind kind = Kind::neighbor;
    int index = 0;                               // neighbor: the peer's index among the zone's other tiles
    ItemMover::Side side = ItemMover::Side::leftOf; // row2Spacer: always leftOf

    static Anchor neighbor(int index, ItemMover::Side side) { return {Kind::neighbor, index, side}; }
    static Anchor mainDivider(ItemMover::Side side) { return {Kind::mainDivider, 0, side}; }
    static Anchor row2Spacer() { return {Kind::row2Spacer, 0, ItemMover::Side::leftOf}; }
    friend bool operator==(const Anchor&, const Anchor&) = default;
};

// The result of aiming: a drag to make, or why none is made.
struct Go {
    BarItem item;
    ItemMover::Side side;
    BarItem neighbor;
    std::string neighborIdentity;
};
struct Stop {
    std::string sentence;
};
using Aim = std::variant<Go, Stop>;

// The live neighbour a drag aimed beside, by identity.
struct Beside {
    std::string identity;
    ItemMover::Side side = ItemMover::Side::leftOf;
    friend bool operator==(const Beside&, const Beside&) = default;
};

struct Realized {
    bool landed = false;
    std::string sentence;
    std::optional<Beside> aimed; // set when a drag was made
    friend bool operator==(const Realized&, const Realized&) = default;
};

// A background move refused because the person is back at the Mac.
inline constexpr const char* cameBackIntoUse = "the Mac came back into use; nothing was moved";
inline constexpr const char* passEnded = "the pass ended; nothing was moved";
inline constexpr const char* barUnreadable = "The bar could not be read, so nothing was moved.";
inline constexpr const char* noRowChosen = "no row chosen";
inline constexpr const char* notOnBar =
    "Orvelline could not find that icon on the bar, so only its place in your layout changed. It will take that "
    "place at the app's next launch.";
// The icon is on the bar, past its left end: macOS leaves it out beside the
// front app's menus, and a hidden icon cannot be dragged.
inline constexpr const char* leftOutByMenus =
    "macOS is not showing that icon: the front app's menus leave no room for it on the bar, so Orvelline cannot "
    "drag it and only its place in your layout changed. It will take that place at the app's next launch.";
inline constexpr const char* missedTail = " It will take its place at that app's next launch.";
// A move asked for while another is under way: refused before the plan changes.
inline constexpr const char* anotherMoveUnderWay =
    "Orvelline is finishing another move; nothing changed. Try again in a moment.";

// The settle wait after the curtain opens, and before a late landing is judged.
inline constexpr double settleSeconds = 0.8;
// Input more recent than this refuses a background drag.
inline constexpr double inputQuietSeconds = 1.5;
// How long the arrangement keeper ignores position changes around an own drag.
inline constexpr double suppressSeconds = 90;

// Edits and saves the plan, then realizes the move; `done` gets, on the
// main thread, an empty sentence when the item landed (also late), else
// why not. The main thread never waits: the walks and the drag run on
// queues and the settles are timers. A call made while a move is under way
// (a second drop) is refused with `anotherMoveUnderWay` at once, before the
// plan changes.
void perform(const BucketTile& tile, PlanSide to, std::optional<int> slot, const std::vector<BucketTile>& tiles,
             std::function<void(std::string)> done);
// Whether a move started by perform has not answered yet.
bool underWay();
// Runs `then` at once when no move is under way, else on the main thread
// right after the move under way has answered.
void afterMoves(std::function<void()> then);
// The live half of perform: opens the curtain as needed, aims and drags;
// `done` runs once on the main thread (at once when nothing is to drag).
void realize(const std::string& identity, PlanSide from, PlanSide to, std::optional<int> slot,
             const std::vector<BucketTile>& tiles, std::function<void(Realized)> done);
// Whether the item sits on a bar in the zone (and, when given, directly
// beside that neighbour) in the census `now`; a late look after a missed
// drag judges a fresh census a settle later.
bool sitsIn(const std::string& identity, PlanSide zone, const std::optional<Beside>& beside,
            const std::vector<BarItem>& now);

// Reads only `now` and the running applications; changes nothing.
Aim aim(const std::string& identity, PlanSide to, std::optional<int> slot, const std::vector<BucketTile>& tiles,
        const std::vector<BarItem>& now);
// The same choice over counts only.
std::optional<Anchor> anchor(PlanSide side, std::optional<int> slot, int zoneCount, const std::vector<int>& liveSlots);
// The peers a move into `to` is placed among: the tiles really in that zone,
// in board order, leaving out the moving item and the items macOS pins.
std::vector<const BucketTile*> peers(const std::string& identity, PlanSide to, const std::vector<BucketTile>& tiles);
// A drop on a board's zone at `caret` among the tiles that zone draws
// (`strip`, identities in drawn order, the dragged tile included) as the
// slot among `peers`: before the first peer drawn right of the caret, else
// after the nearest one drawn left of it; none when the strip shows no peer.
std::optional<int> slotForDrop(const std::string& identity, PlanSide to, const std::vector<BucketTile>& tiles,
                               const std::vector<std::string>& strip, int caret);
// A tile dropped on the live bar at `p` (global points, top-left origin):
// the zone of the item under the drop and the slot before it (the drop on
// its left half) or after it; an item macOS pins stands for the Main
// Stage's end. Nothing when no item lies under the drop.
struct BarDrop {
    PlanSide zone = PlanSide::keep;
    std::optional<int> slot;
    friend bool operator==(const BarDrop&, const BarDrop&) = default;
};
std::optional<BarDrop> dropOnBar(const std::string& identity, platform::Point p, const std::vector<BucketTile>& tiles,
                                 const std::map<std::string, BarItem>& live);

// The form a background pass uses: the plan is not touched; `done` runs
// exactly once, on the main thread. The drag is refused when the person
// used the Mac lately or `stillOwned`, asked just before it, says no.
void realizeInBackground(const std::string& identity, PlanSide from, PlanSide to, std::optional<int> slot,
                         const std::vector<BucketTile>& tiles, std::function<bool()> stillOwned,
                         std::function<void(bool landed, std::string sentence)> done);
void landedLateInBackground(const std::string& identity, PlanSide zone, std::function<void(bool)> done);

// The live identity of bar items: the owning application's bundle id, U+0001, the label.
std::vector<std::string> liveIdentities(const std::vector<BarItem>& items);

} // namespace orv::RowMove
