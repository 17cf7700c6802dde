#pragma once
// Moving items by synthetic input. So far: the idle gate every synthetic
// input of the app passes unless the person asked for it.
#include <algorithm>

#include "platform/events/Events.hpp"

namespace orv::ItemDrag {

// Seconds since the person's last input: the least of the system's seconds
// since the last mouse move, left mouse down, key down and scroll.
inline double secondsSinceLastInput() {
    using platform::events::EventSource;
    using platform::events::EventType;
    using platform::events::SourceState;
    double least = 1e18;
    for (auto t : {EventType::MouseMoved, EventType::LeftMouseDown, EventType::KeyDown, EventType::ScrollWheel})
        least = std::min(least, EventSource::secondsSinceLastEventType(SourceState::CombinedSession, uint32_t(t)));
    return least;
}

inline bool mayPostSyntheticInput(bool userInitiated, double idleSeconds, double floor) {
    return userInitiated || idleSeconds >= floor;
}

} // namespace orv::ItemDrag
