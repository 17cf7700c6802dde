// Wall-clock timers: one-shot main-thread timers whose deadline is an
// instant of the wall clock. They live in the one time table like every
// other timer, with a due time in uptime derived from the wall deadline and
// derived again whenever the wall clock moves against uptime: a virtual
// jump or sleep, or live, a clock set or a machine that slept (a timerfd on
// CLOCK_REALTIME sees both).
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <thread>
#include <unistd.h>

#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Scheduler.hpp"

namespace platform {
namespace detail {

int64_t uptimeForWallLocked(const Sched& s, double wallDue) {
    if (s.virt) return int64_t(std::llround((wallDue - s.vWallBase - s.vWallJump) * 1e9));
    return uptimeNowLocked(s) + int64_t(std::llround((wallDue - wallNowLocked(s)) * 1e9));
}

void reevaluateWallLocked(Sched& s) {
    bool any = false;
    for (auto& [id, item] : s.items) {
        if (!item.wall) continue;
        item.due = uptimeForWallLocked(s, item.wallDue);
        any = true;
    }
    if (any) s.mainCv.notify_all();
}

namespace {

constexpr double kWallWatchIdleSpan = 86'400.0; // armed this far ahead when no wall timer waits

void armWallWatch(int fd, double wallDeadline) {
    itimerspec spec{};
    double whole = std::floor(wallDeadline);
    spec.it_value.tv_sec = time_t(whole);
    spec.it_value.tv_nsec = long((wallDeadline - whole) * 1e9);
    // Armed with cancel-on-set: a read then fails with ECANCELED when the
    // clock is set, which is how a clock change is noticed.
    timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr);
}

void wallWatchLoop(int timerFd, int wakeFd) {
    pthread_setname_np(pthread_self(), "runloop.wall");
    auto& s = sched();
    for (;;) {
        double next;
        {
            std::lock_guard lk(s.m);
            const double now = wallNowLocked(s);
            next = now + kWallWatchIdleSpan;
            // Deadlines already passed are the main thread's to fire.
            if (!s.virt)
                for (auto& [id, item] : s.items)
                    if (item.wall && item.wallDue > now && item.wallDue < next) next = item.wallDue;
        }
        armWallWatch(timerFd, next);
        pollfd fds[2] = {{timerFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int polled = poll(fds, 2, -1);
        {
            std::lock_guard lk(s.m);
            if (s.timerThreadsEnded) break;
        }
        if (polled < 0) continue;
        if (fds[1].revents & POLLIN) {
            uint64_t n;
            (void)!read(wakeFd, &n, sizeof n);
        }
        if (!(fds[0].revents & POLLIN)) continue;
        uint64_t expirations;
        const bool clockSet = read(timerFd, &expirations, sizeof expirations) < 0 && errno == ECANCELED;
        std::function<void(const char*)> handler;
        {
            std::lock_guard lk(s.m);
            if (!s.virt) reevaluateWallLocked(s);
            handler = s.noticeHandler;
        }
        if (clockSet && handler) MainLoop::post([handler] { handler("system clock changed"); });
    }
    std::lock_guard lk(s.m);
    s.wallWatchRunning = false;
    s.schedCv.notify_all();
}

} // namespace

void ensureWallWatchLocked(Sched& s) {
    if (s.virt || s.timerThreadsEnded) return;
    if (s.wallWatchStarted) {
        if (s.wallWatchWake >= 0) {
            const uint64_t one = 1;
            (void)!write(s.wallWatchWake, &one, sizeof one);
        }
        return;
    }
    s.wallWatchStarted = true;
    const int timerFd = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC);
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (timerFd < 0 || wakeFd < 0) {
        // Without the watcher wall timers still fire by uptime; only clock
        // sets and sleeps go unnoticed.
        if (timerFd >= 0) close(timerFd);
        if (wakeFd >= 0) close(wakeFd);
        return;
    }
    s.wallWatchWake = wakeFd;
    s.wallWatchRunning = true;
    s.wallWatchThread = std::thread(wallWatchLoop, timerFd, wakeFd);
}

} // namespace detail

TimerId MainLoop::scheduleAtWall(double wallDeadline, double, Block block, TimerModes modes) {
    detail::Item item;
    item.target = detail::Target::MainTimer;
    item.modes = modes;
    item.fn = std::make_shared<Block>(std::move(block));
    item.wall = true;
    item.wallDue = wallDeadline;
    auto& s = detail::sched();
    {
        std::lock_guard lk(s.m);
        item.due = detail::uptimeForWallLocked(s, wallDeadline);
    }
    const TimerId id = detail::addItem(std::move(item));
    std::lock_guard lk(s.m);
    detail::ensureWallWatchLocked(s); // looks at the table again, the new deadline in it
    return id;
}

bool MainLoop::isWallTimer(TimerId id) {
    auto& s = detail::sched();
    std::lock_guard lk(s.m);
    auto it = s.items.find(id);
    return it != s.items.end() && it->second.wall;
}

size_t MainLoop::pendingWallCount() {
    auto& s = detail::sched();
    std::lock_guard lk(s.m);
    size_t n = 0;
    for (auto& [id, item] : s.items) n += item.wall ? 1 : 0;
    return n;
}

} // namespace platform
