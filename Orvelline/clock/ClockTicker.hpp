#pragma once
// The ticker the clock item redraws by: named "clock", a second when the
// stored format shows seconds and a minute otherwise (asked at every arm).
#include <memory>

#include "Orvelline/clock/BoundaryTicker.hpp"

namespace orv {

std::shared_ptr<BoundaryTicker> makeClockTicker(BoundaryTicker::Fire fire);

} // namespace orv
