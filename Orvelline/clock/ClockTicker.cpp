#include "Orvelline/clock/ClockTicker.hpp"

#include "Orvelline/clock/ClockFormat.hpp"

namespace orv {

std::shared_ptr<BoundaryTicker> makeClockTicker(BoundaryTicker::Fire fire) {
    return BoundaryTicker::make("clock", [] { return ClockFormat::load().showsSeconds() ? 1.0 : 60.0; },
                                std::move(fire));
}

} // namespace orv
