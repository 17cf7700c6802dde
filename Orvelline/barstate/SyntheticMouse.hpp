#pragma once
// The numbering every synthetic mouse gesture of the app goes through. From
// macOS 27 each synthetic press carries a mouse event number just above the
// presses the system has seen (then one more for each later press), and the
// drags and the release that follow carry their press's number; an
// unnumbered press starts no drag there. Before 27 nothing is stamped.
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/events/Events.hpp"

namespace orv {

struct MouseEventNumber {
    using Seed = std::function<int64_t()>;

    int64_t current = 0; // the last synthetic press's number; 0 before the first
    bool enabled = false;

    explicit MouseEventNumber(bool enabled = macOSNumbersPresses()) : enabled(enabled) {}

    // The next press's number (stored), starting above the seed's count.
    std::optional<int64_t> press(const Seed& seed);
    // The number drags and releases carry: the last press's.
    std::optional<int64_t> held() const;
    // Writes the number into the event (nothing when off, or a release with
    // no press before it).
    void stamp(platform::events::Event* event, bool pressing, const Seed& seed = systemPressCount);

    // Left, right and other mouse-downs the system has counted (HID state).
    static int64_t systemPressCount();
    // Whether the running macOS numbers presses (major version above 26).
    static bool macOSNumbersPresses();
};

namespace SyntheticMouse {

// Shared by every caller, on any thread, for the life of the process.
MouseEventNumber& number();
// Tests: the next use starts the numbering afresh, decided for the macOS of
// that moment, as the first use in a process does.
void forgetForTests();

// Presses take the next number, drags and releases the current one; every
// other type is left alone.
void stamp(platform::events::Event& event, platform::events::EventType type);

bool isPress(platform::events::EventType type);
bool isHeld(platform::events::EventType type);

} // namespace SyntheticMouse

} // namespace orv
