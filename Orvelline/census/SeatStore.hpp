#pragma once
// Where each of the app's own items belongs: the one place that holds it.
//
// A seat is the number the system stores under "NSStatusItem Preferred
// Position " + autosave name in the app's defaults (a larger seat sits
// further left). The store keeps, for each item, the seat it stands at now
// and, when the app stood it aside (to give the logo room beside the notch,
// or room to the front app's menus), the person's own seat and the reason.
// Every pass that moves items asks it first: an item standing aside is where
// the app means it to be, never drift to be put back, and while the logo
// needs its room nothing is moved into it. A seat the person changes while
// the item stands aside is theirs: the stand-aside ends with it.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Defaults;
}

namespace orv::SeatStore {

inline constexpr const char* keyPrefix = "NSStatusItem Preferred Position ";
inline constexpr const char* seatSnapshotKey = "orvellineSeatSnapshot";

using Seats = std::map<std::string, double>;

struct SeatMove {
    std::string name;
    double from = 0;
    double to = 0;
    friend bool operator==(const SeatMove&, const SeatMove&) = default;
};

// The store of the app's own seats: the standard defaults, unless a self
// test borrowed a scratch suite so the running app's seats stay untouched.
platform::Defaults& ownDefaults();
// Null puts the standard defaults back.
void useOwnDefaults(platform::Defaults* store);

// "NSStatusItem Preferred Position " + name.
std::string key(const std::string& autosaveName);
// The stored seat of an own item: only a number counts.
std::optional<double> seat(const std::string& autosaveName);
void setSeat(const std::string& autosaveName, std::optional<double> seat);

// The main divider's stored position in the app's own defaults.
std::optional<double> separatorPosition();
void setSeparatorPosition(double position);

// The seats as they last stood, kept so that a teardown that drops seats
// cannot lose them ------------------------------------------------------------

// The stored seats of every own item.
Seats currentSeats();
void snapshotSeats();
Seats storedSnapshot();
Seats eatenSeats(const Seats& current, const Seats& snapshot);
// Writes the snapshot's seats that went missing back; their names, sorted.
std::vector<std::string> restoreEatenSeats();

// Standing aside ---------------------------------------------------------------

enum class Reason {
    logoRoom,  // the logo's room right of the notch
    menusRoom, // the room of the front app's menus
};
const char* rawValue(Reason reason);

struct StandAside {
    std::string name;
    double personSeat = 0; // where the person had it
    double asideSeat = 0;  // where the app stood it
    Reason reason = Reason::logoRoom;
    friend bool operator==(const StandAside&, const StandAside&) = default;
};

// Records that the app moved `move.name` from the person's seat `move.from`
// to `move.to`. A second stand-aside of a name keeps the first's person seat.
void standAside(const SeatMove& move, Reason reason);
// Every stand-aside recorded, also those the person has since overruled.
std::vector<StandAside> standingAside();
// The item's stand-aside while it still stands at the seat the app gave it.
std::optional<StandAside> standAsideOf(const std::string& name);
bool standsAside(const std::string& name);
// Some item stands at the seat the app gave it to make the logo's room.
bool logoRoomHeld();
// Forgets the stand-asides (of one reason, or all): the items are back, or
// the setup that needed them is gone.
void endStandAsides(std::optional<Reason> reason = std::nullopt);

// The seat the person gave the item: where it stood before it stepped
// aside, else where it stands.
std::optional<double> personSeat(const std::string& name);
// The given seats with each item that stands aside at its person's seat.
Seats personSeats(Seats seats);

// The rule a pass keeps before it moves one of the app's own items, judged
// from the store alone.
enum class PassVerdict {
    move,       // the pass may move it
    standAside, // it stands aside: where the app means it to be
    logoRoom,   // it would take the logo's room
};
// `intoVisible`: the move brings the item out from behind the curtain (or
// right of the logo) on a bar where the logo needs its room.
PassVerdict mayMove(const std::string& name, bool intoVisible);
PassVerdict mayMove(const std::optional<StandAside>& aside, bool logoRoomHeld, bool intoVisible);

} // namespace orv::SeatStore
