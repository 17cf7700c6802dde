#include "platform/runloop/Clock.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/runloop/Scheduler.hpp"

namespace platform {
namespace {

int64_t readNs(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void notice(const char* what) {
    auto& s = detail::sched();
    std::function<void(const char*)> handler;
    {
        std::lock_guard lk(s.m);
        handler = s.noticeHandler;
    }
    if (handler) handler(what);
}

} // namespace

namespace detail {
int64_t uptimeNowLocked(const Sched& s) {
    return s.virt ? s.vUptime : readNs(CLOCK_MONOTONIC);
}
} // namespace detail

namespace detail {
double wallNowLocked(const Sched& s) {
    if (!s.virt) return double(readNs(CLOCK_REALTIME)) / 1e9;
    return s.vWallBase + double(s.vUptime) / 1e9 + s.vWallJump;
}
} // namespace detail

double Clock::wall() {
    auto& s = detail::sched();
    std::lock_guard lk(s.m);
    return detail::wallNowLocked(s);
}

double Clock::uptime() { return double(monotonicNanos()) / 1e9; }

int64_t Clock::monotonicNanos() {
    auto& s = detail::sched();
    std::lock_guard lk(s.m);
    return detail::uptimeNowLocked(s);
}

double Clock::threadCpuTime() { return double(readNs(CLOCK_THREAD_CPUTIME_ID)) / 1e9; }

namespace {

// The host's boot and this process's start are fixed for the life of the
// process; a permission check asks for them each time, so they are read once.
// The boot is taken from the two clocks, not /proc/stat's whole seconds: a
// start computed from a truncated boot time reads up to a second early, and
// a grant given just before the launch would look newer than the process.
double realBootTime() {
    static const double boot = double(readNs(CLOCK_REALTIME) - readNs(CLOCK_BOOTTIME)) / 1e9;
    return boot;
}

// Seconds from the host's boot to this process's start.
std::optional<double> startSinceBoot() {
    static const std::optional<double> since = []() -> std::optional<double> {
        std::ifstream in("/proc/self/stat");
        std::string all((std::istreambuf_iterator<char>(in)), {});
        auto close = all.rfind(')');
        if (close == std::string::npos || close + 2 > all.size()) return std::nullopt;
        std::istringstream rest(all.substr(close + 2));
        std::string field;
        // Field 22 (starttime) is the 20th after the command name.
        for (int i = 3; i <= 22 && rest >> field; ++i) {
            if (i == 22) {
                const long ticks = sysconf(_SC_CLK_TCK);
                if (ticks <= 0) return std::nullopt;
                // The count is cut to whole ticks: the start lies within the next one.
                return (std::strtod(field.c_str(), nullptr) + 1.0) / double(ticks);
            }
        }
        return std::nullopt;
    }();
    return since;
}

} // namespace

double Clock::bootTime() {
    if (isVirtual()) return wall() - uptime();
    return realBootTime();
}

std::optional<double> Clock::processStartTime() {
    const auto since = startSinceBoot();
    if (!since) return std::nullopt;
    return bootTime() + *since;
}

void Clock::useVirtual(double wallStart) {
    auto& s = detail::sched();
    std::lock_guard lk(s.m);
    s.virt = true;
    s.vUptime = 1'000'000'000'000; // 1000 s after boot
    s.vWallBase = wallStart - 1000.0;
    s.vWallJump = 0;
    s.schedCv.notify_all();
}

void Clock::useLive() {
    auto& s = detail::sched();
    std::lock_guard lk(s.m);
    s.virt = false;
    s.schedCv.notify_all();
    s.mainCv.notify_all();
}

bool Clock::isVirtual() {
    auto& s = detail::sched();
    std::lock_guard lk(s.m);
    return s.virt;
}

void Clock::advance(double seconds) {
    assertMain("Clock::advance");
    int64_t deadline;
    {
        auto& s = detail::sched();
        std::lock_guard lk(s.m);
        if (!s.virt) {
            std::fprintf(stderr, "Clock::advance called in live mode\n");
            std::abort();
        }
        deadline = s.vUptime + detail::waitNanos(seconds);
    }
    detail::turn(deadline, false);
}

void Clock::jumpWall(double seconds) {
    {
        auto& s = detail::sched();
        std::lock_guard lk(s.m);
        s.vWallJump += seconds;
        detail::reevaluateWallLocked(s);
    }
    notice("system clock changed");
}

void Clock::sleepMachine(double seconds) {
    {
        auto& s = detail::sched();
        std::lock_guard lk(s.m);
        s.vWallJump += seconds;
        detail::reevaluateWallLocked(s);
    }
    notice("did wake");
    notice("screens did wake");
}

void Clock::setNoticeHandler(std::function<void(const char*)> handler) {
    auto& s = detail::sched();
    std::lock_guard lk(s.m);
    s.noticeHandler = std::move(handler);
}

} // namespace platform
