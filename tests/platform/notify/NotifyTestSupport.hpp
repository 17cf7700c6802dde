#pragma once
// Turning the live main loop until something arrived from another thread or
// process (I/O with real sockets, bounded so a fault fails instead of hanging).
#include <functional>

#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace notifytest {

inline bool pumpUntil(const std::function<bool()>& done, double seconds = 60.0) {
    double deadline = platform::Clock::uptime() + seconds;
    while (!done()) {
        if (platform::Clock::uptime() >= deadline) return false;
        platform::MainLoop::runFor(0.005);
    }
    return true;
}

} // namespace notifytest
