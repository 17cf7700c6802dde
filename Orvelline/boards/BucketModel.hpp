#pragma once
// Census items as the boards see them. So far: the placed form of a census
// and the identity key of a placed item.
#include <string>
#include <vector>

#include "Orvelline/census/PlacedItem.hpp"

namespace orv::BucketModel {

// Element for element, in census order.
inline std::vector<PlacedItem> placed(const std::vector<BarItem>& items) { return Census::placed(items); }

// The bundle identifier, U+0001, then the label.
inline std::string identity(const PlacedItem& item) { return identityKey(item); }

} // namespace orv::BucketModel
