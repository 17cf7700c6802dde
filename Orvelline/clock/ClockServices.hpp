#pragma once
// What the clock library reaches above itself, filled by the app at start.
// Filled in `app/Wiring.cpp`.
#include <functional>
#include <memory>

#include "Orvelline/clock/BoundaryTicker.hpp"

namespace orv::ClockServices {

// Makes the ticker the combined item redraws by (the item's own factory),
// so the clock self test checks its timer as it checks the clock's. Empty
// until the app wires it.
inline std::function<std::shared_ptr<BoundaryTicker>(BoundaryTicker::Fire)> makeCombinedTicker;

} // namespace orv::ClockServices
