#pragma once
// Item keys: the identity of a menu-bar item that means the same on every Mac
// of the person, and the fixed keys and identifiers of the Main Stage order.
// Pure; any thread.
#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Orvelline/barstate/OwnItemNames.hpp"
#include "Orvelline/census/PlacedItem.hpp"

namespace orv {
class PlanIndex;
}

namespace orv::StageOrder {

// The accessibility identifier of the logo item, the curtain button.
inline constexpr const char* buttonIdent = OwnItems::logoName;
// "com.zentrova.orvelline#" and the normalised button identifier.
inline constexpr const char* buttonKey = "com.zentrova.orvelline#orvellinelogo";
// Items macOS pins itself and that are never asked to move: the camera and
// microphone indicator.
inline const std::set<std::string> pinnedBySystem = {"com.apple.controlcenter#comapplemenuextraaudiovideo"};
// The identifiers of the app's own readout items that take part in orders.
inline constexpr std::array<const char*, 7> syncableOwn = {
    "orvelline.clock", "orvelline.weather", "orvelline.battery", "orvelline.bluetooth",
    "orvelline.wifi",  "orvelline.metrics", "orvelline.combined"};

struct KeyedItem {
    std::string bundle;
    std::string label;
    std::string identifier;
};

// The name part of a key: the normalised identifier, else the label's first
// piece before a ":" or "," in lower-case letters only (state that a label
// carries after those is never part of an identity).
std::string itemName(std::string_view label, std::string_view identifier);
// One key per item, in the given order: the bundle alone for a bundle in
// `singles`, else the bundle, "#" and the item's name; the n-th repeat of a
// key gets "#n".
std::vector<std::string> keys(const std::vector<KeyedItem>& items, const std::set<std::string>& singles);
// The key of the app's own item with this identifier.
std::string ownKey(std::string_view identifier);
// The member of syncableOwn whose own key equals `key` exactly, else none.
std::optional<std::string> ownReadout(std::string_view key);

// The button's key first when it is in the order but not leading; nothing is
// lost or repeated.
std::vector<std::string> buttonFirst(const std::vector<std::string>& order);
// The published order after the person dragged the `moved` keys: each moved
// key leaves its place and goes right after its nearest live left neighbour
// that the order holds (first when none); button first.
std::vector<std::string> handEdit(const std::vector<std::string>& published, const std::vector<std::string>& live,
                                  const std::set<std::string>& moved);

// One planned drag: the item goes to one side of the anchor item.
struct Move {
    enum class Side { leftOf, rightOf };
    std::string key;
    Side side = Side::rightOf;
    std::string anchor;
    friend bool operator==(const Move&, const Move&) = default;
};

// The fewest drags that put the icons both orders share in the target's
// order: the longest run already in order stays, the rest move one by one
// beside an icon already in place. Icons only one side has, the pinned
// indicator and the button never move.
std::vector<Move> moves(const std::vector<std::string>& current, const std::vector<std::string>& target);
// The order after the moves; a move whose key is missing is skipped, one
// whose anchor is missing leaves its key where it was.
std::vector<std::string> apply(const std::vector<Move>& moves, std::vector<std::string> order);
std::vector<std::string> without(const std::vector<std::string>& order, const std::set<std::string>& keys);
// The move takes an icon from left of the button to its right, where the
// logo's own room is on a notched bar.
bool entersButtonRoom(const std::vector<std::string>& current, const Move& move);

// The app's readouts the target puts left of the button that the bar shows, in target order.
std::vector<std::string> readoutsLeftOfButton(const std::vector<std::string>& live,
                                              const std::vector<std::string>& target);
struct WrongSide {
    std::string key;
    bool leftOfButton = false; // the side the target wants
    friend bool operator==(const WrongSide&, const WrongSide&) = default;
};
// Readouts on the other side of the button than the target has them; nothing
// unless both orders hold the button.
std::vector<WrongSide> readoutsOnWrongSide(const std::vector<std::string>& live,
                                           const std::vector<std::string>& target);
// Target keys ending like one of the app's readouts that the bar lacks (the
// ending alone decides).
std::vector<std::string> missingReadouts(const std::vector<std::string>& live, const std::vector<std::string>& target);
// Seats count from the right: on the Main Stage when smaller than the
// divider's. None when either is unreadable.
std::optional<bool> seatOnStage(std::optional<double> seat, std::optional<double> divider);
// Evenly spaced seats between the divider and the button, the first nearest the divider.
double seatLeftOfButton(double divider, double button, int index, int count);
bool publisherShouldRestore(int missingCount, int tries);
bool followGate(bool firstReading, bool setChanged, bool missing, bool cooledDown);
// The app's own items always take part in the order; others unless the plan hides them.
bool ordersOnStage(PlanSide side, bool ours);
// Keys (paired with the placed items in order) of other apps' items the plan
// puts in Row 1 or always hides.
std::set<std::string> planHidden(const std::vector<std::string>& keys, const std::vector<PlacedItem>& placed,
                                 const PlanIndex& index);

} // namespace orv::StageOrder
