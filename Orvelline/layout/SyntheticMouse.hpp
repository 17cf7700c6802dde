#pragma once
// Synthetic mouse events carry a mouse-event number so that a posted press
// is recognised: a press takes the next number (counting on from the
// system's press counters when none was issued yet), a release or a drag
// the current press's number. Thread-safe.
#include "platform/events/Events.hpp"

namespace orv::SyntheticMouse {

void stamp(platform::events::Event& event, platform::events::EventType type);

} // namespace orv::SyntheticMouse
