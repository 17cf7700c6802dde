#include "Orvelline/layout/SyntheticMouse.hpp"

#include <mutex>

namespace orv::SyntheticMouse {

void stamp(platform::events::Event& event, platform::events::EventType type) {
    using platform::events::EventSource;
    using platform::events::EventType;
    using platform::events::SourceState;
    static std::mutex m;
    static int64_t current = 0;
    std::lock_guard lk(m);
    switch (type) {
    case EventType::LeftMouseDown:
    case EventType::RightMouseDown:
    case EventType::OtherMouseDown:
        if (current == 0)
            for (auto t : {EventType::LeftMouseDown, EventType::RightMouseDown, EventType::OtherMouseDown})
                current += EventSource::counterForEventType(SourceState::HIDSystem, t);
        event.mouseEventNumber = ++current;
        break;
    case EventType::LeftMouseUp:
    case EventType::RightMouseUp:
    case EventType::OtherMouseUp:
    case EventType::LeftMouseDragged:
    case EventType::RightMouseDragged:
    case EventType::OtherMouseDragged: event.mouseEventNumber = current; break;
    default: break;
    }
}

} // namespace orv::SyntheticMouse
