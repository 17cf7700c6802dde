#include "Orvelline/barstate/SyntheticMouse.hpp"

#include <atomic>

#include "platform/windowserver/WindowServer.hpp"

namespace orv {

using platform::events::EventType;

std::optional<int64_t> MouseEventNumber::press(const Seed& seed) {
    if (!enabled) return std::nullopt;
    const int64_t base = current == 0 ? seed() : current;
    current = base + 1;
    return current;
}

std::optional<int64_t> MouseEventNumber::held() const {
    if (enabled && current > 0) return current;
    return std::nullopt;
}

void MouseEventNumber::stamp(platform::events::Event* event, bool pressing, const Seed& seed) {
    if (!event || !enabled) return;
    if (pressing) {
        if (auto n = press(seed)) event->setIntegerField(platform::events::Field::MouseEventNumber, *n);
        return;
    }
    if (current < 1) return;
    event->setIntegerField(platform::events::Field::MouseEventNumber, current);
}

int64_t MouseEventNumber::systemPressCount() {
    using platform::events::EventSource;
    const auto state = platform::events::SourceState::HIDSystem;
    int64_t sum = 0;
    for (EventType t : {EventType::LeftMouseDown, EventType::RightMouseDown, EventType::OtherMouseDown})
        sum += int64_t(EventSource::counterForEventType(state, t));
    return sum;
}

bool MouseEventNumber::macOSNumbersPresses() { return platform::ws::WindowServer::shared().osMajor() > 26; }

namespace SyntheticMouse {

namespace {
std::atomic<bool> forgotten{false};
}

MouseEventNumber& number() {
    static MouseEventNumber* n = new MouseEventNumber(); // lives for the process
    if (forgotten.exchange(false)) *n = MouseEventNumber();
    return *n;
}

void forgetForTests() { forgotten = true; }

bool isPress(EventType type) {
    return type == EventType::LeftMouseDown || type == EventType::RightMouseDown || type == EventType::OtherMouseDown;
}

bool isHeld(EventType type) {
    switch (type) {
    case EventType::LeftMouseUp:
    case EventType::RightMouseUp:
    case EventType::LeftMouseDragged:
    case EventType::RightMouseDragged:
    case EventType::OtherMouseUp:
    case EventType::OtherMouseDragged: return true;
    default: return false;
    }
}

void stamp(platform::events::Event& event, EventType type) {
    if (uint32_t(type) > 27) return;
    if (isPress(type)) number().stamp(&event, true, MouseEventNumber::systemPressCount);
    else if (isHeld(type)) number().stamp(&event, false);
}

} // namespace SyntheticMouse

} // namespace orv
