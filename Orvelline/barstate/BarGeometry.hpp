#pragma once
// Where things sit on the menu bar, as every part of the bar judges it.
#include <cmath>

namespace orv::BarGeometry {

// Whether an item at y is on the same bar as the logo button at buttonY
// (an item not yet placed reads y 0 and counts as on it).
inline bool onButtonsBar(double y, double buttonY) { return std::abs(y - buttonY) < 15 || y == 0; }

} // namespace orv::BarGeometry
