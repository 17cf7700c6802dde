#include "platform/runloop/ThreadSleep.hpp"

#include "platform/runloop/Ending.hpp"
#include "platform/runloop/Scheduler.hpp"

namespace platform {

bool sleepThread(double seconds) {
    if (!(seconds > 0)) return true;
    auto& s = detail::sched();
    {
        std::lock_guard lk(s.m);
        if (s.virt) {
            s.vUptime += detail::waitNanos(seconds);
            s.schedCv.notify_all();
            return true;
        }
    }
    return !ending::sleepUnlessStopping(seconds);
}

} // namespace platform
