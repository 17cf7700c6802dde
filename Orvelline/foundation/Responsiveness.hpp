#pragma once
// The launch step of the main-thread watch: holds off App Nap for the life
// of the process (so the status items answer a click at once), remembers the
// main thread and starts the stall watch.
#include <cstdint>
#include <string>

namespace orv::Responsiveness {

// The process activity held for the life of the process.
struct Activity {
    uint64_t options = 0;
    std::string reason;
};

// Main thread, at launch. A second call begins no second activity.
void start();
bool napHeldOff();
// The activity held, or nullptr before start().
const Activity* activity();
// Tests: no activity held, as in a fresh process.
void resetForTests();

} // namespace orv::Responsiveness
