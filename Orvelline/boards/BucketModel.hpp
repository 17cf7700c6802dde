#pragma once
// The board model's view of the census: a census in its placed form, and the
// identity key by which a board tells its tiles apart.
#include <string>
#include <vector>

#include "Orvelline/census/PlacedItem.hpp"

namespace orv::BucketModel {

// Element for element, in census order.
inline std::vector<PlacedItem> placed(const std::vector<BarItem>& items) { return Census::placed(items); }

// The bundle identifier, U+0001, then the label.
inline std::string identity(const PlacedItem& item) { return identityKey(item); }

} // namespace orv::BucketModel
