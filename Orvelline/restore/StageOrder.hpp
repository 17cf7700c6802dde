#pragma once
// The published Main Stage order's anchor: the identifier of the logo item,
// by which the curtain button is found in a census.
namespace orv::StageOrder {

inline constexpr const char* buttonIdent = "orvelline.logo";

} // namespace orv::StageOrder
