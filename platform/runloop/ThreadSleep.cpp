#include "platform/runloop/ThreadSleep.hpp"

#include <chrono>
#include <thread>

#include "platform/runloop/Scheduler.hpp"

namespace platform {

void sleepThread(double seconds) {
    if (!(seconds > 0)) return;
    auto& s = detail::sched();
    {
        std::lock_guard lk(s.m);
        if (s.virt) {
            s.vUptime += detail::waitNanos(seconds);
            s.schedCv.notify_all();
            return;
        }
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace platform
