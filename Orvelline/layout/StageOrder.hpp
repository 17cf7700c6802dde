#pragma once
// The published Main Stage order. So far: the identifier of the logo item,
// by which the curtain button is found in a census.
#include "Orvelline/bar/OwnItems.hpp"

namespace orv::StageOrder {

inline constexpr const char* buttonIdent = OwnItems::logoName;

} // namespace orv::StageOrder
