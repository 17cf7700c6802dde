#pragma once
// The published Main Stage order's anchor: the identifier of the logo item,
// by which the curtain button is found in a census.
#include "Orvelline/barstate/OwnItemNames.hpp"

namespace orv::StageOrder {

inline constexpr const char* buttonIdent = OwnItems::logoName;

} // namespace orv::StageOrder
