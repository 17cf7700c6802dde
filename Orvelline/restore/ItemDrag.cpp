#include "Orvelline/restore/ItemDrag.hpp"

#include <algorithm>

#include "platform/events/Events.hpp"

namespace orv::ItemDrag {

double secondsSinceLastInput() {
    using platform::events::EventSource;
    using platform::events::EventType;
    const auto state = platform::events::SourceState::CombinedSession;
    double least = EventSource::secondsSinceLastEventType(state, uint32_t(EventType::MouseMoved));
    for (EventType t : {EventType::LeftMouseDown, EventType::KeyDown, EventType::ScrollWheel})
        least = std::min(least, EventSource::secondsSinceLastEventType(state, uint32_t(t)));
    return least;
}

} // namespace orv::ItemDrag
