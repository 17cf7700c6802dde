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

} // namespace orv::StageOrder
