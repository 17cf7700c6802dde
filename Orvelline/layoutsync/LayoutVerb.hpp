#pragma once
// The words of the layout-sync verb: which row a word names, which bar item
// a typed name answers to, and which named layout a typed name picks.
#include <optional>
#include <string>

#include "Orvelline/census/PlacedItem.hpp"

namespace orv::LayoutSync {

// "main", "row1", "row2" and their other words, in any case; none for any other.
std::optional<PlanSide> seatSide(const std::string& word);
// The name is the item's bundle id, app name or short name, in any case.
bool seatMatches(const PlacedItem& item, const std::string& name);
// The one live named layout of that name (localized, case-insensitive); none
// for no match or several.
std::optional<std::string> findProfile(const std::string& name);

} // namespace orv::LayoutSync
