#pragma once
// Internal to the run loop: one table of every timer and delayed block of
// the process, so virtual time can fire them all in due order.
//
// Threads: every field of `Sched` is guarded by `m`; the main thread waits on
// `mainCv`, the live dispatcher thread on `schedCv`, and any thread may add
// items.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"

namespace platform::detail {

enum class Target { MainTimer, MainBlock, Queue };

struct Item {
    int64_t due = 0;
    uint64_t seq = 0;
    Target target = Target::MainBlock;
    std::shared_ptr<Block> fn;
    int64_t interval = 0; // ns, repeating timers
    bool repeats = false;
    TimerModes modes = TimerModes::Default;
    std::weak_ptr<SerialQueue::Impl> queue;
    bool running = false;
    bool wall = false;   // a wall-clock timer: `due` follows `wallDue`
    double wallDue = 0;  // seconds since 1970
};

struct Sched {
    std::mutex m;
    std::condition_variable mainCv;  // wakes the main thread
    std::condition_variable schedCv; // wakes the live dispatcher thread
    std::map<TimerId, Item> items;
    TimerId nextId = 1;
    uint64_t nextSeq = 1;
    // Main-queue blocks and input in one order; input is marked.
    struct Queued {
        Block fn;
        bool input = false;
    };
    std::deque<Queued> mainQueue;
    int blockDepth = 0; // main-queue blocks under way
    int inputDepth = 0; // input handlers under way
    int trackingDepth = 0;
    bool stopRequested = false;
    bool exitRequested = false; // nested turns return at once
    bool wakeRequested = false; // the next runOnce returns
    int turnDepth = 0;          // turns under way on the main thread
    bool dispatcherStarted = false;
    bool timerThreadsEnded = false; // the process is ending: none is started again
    bool dispatcherRunning = false; // its loop is under way
    bool wallWatchRunning = false;
    // Joined as the process ends (`Sched` itself is never destroyed).
    std::thread dispatcherThread;
    std::thread wallWatchThread;
    // When the waiting thread wakes by itself (ns of uptime); the lowest
    // value while it is not waiting. A new item due no earlier needs no wake.
    int64_t mainWaitUntil = std::numeric_limits<int64_t>::min();
    int64_t dispatcherWaitUntil = std::numeric_limits<int64_t>::min();
    uint64_t resets = 0;
    std::thread::id mainId;

    // Virtual clock.
    bool virt = false;
    int64_t vUptime = 0;
    double vWallBase = 0;
    double vWallJump = 0;
    std::function<void(const char*)> noticeHandler;
    bool wallWatchStarted = false;
    int wallWatchWake = -1; // eventfd: the live watcher looks at the table again
};

Sched& sched();
// A wait in seconds as nanoseconds, saturated: a negative or NaN wait is
// none, one past about 31 years (1e300 from an outside answer, infinity) is
// 31 years, so adding it to the clock never overflows.
inline constexpr int64_t kLongestWaitNanos = int64_t(1'000'000'000'000'000'000);
inline int64_t waitNanos(double seconds) {
    if (!(seconds > 0)) return 0;
    if (seconds >= double(kLongestWaitNanos) / 1e9) return kLongestWaitNanos;
    return int64_t(seconds * 1e9);
}
int64_t uptimeNowLocked(const Sched& s); // call with s.m held or when racing is harmless
TimerId addItem(Item item);               // takes the lock
double wallNowLocked(const Sched& s);
// The uptime (ns) at which the wall clock is expected to read `wallDue`.
int64_t uptimeForWallLocked(const Sched& s, double wallDue);
// After the wall clock moved against uptime: every wall timer's due time
// again from its wall deadline (call with s.m held).
void reevaluateWallLocked(Sched& s);
// Live: the thread that re-evaluates wall timers when the clock is set or
// a wall deadline passes (a machine asleep does not advance uptime).
void ensureWallWatchLocked(Sched& s);
void dispatchToQueue(const std::weak_ptr<SerialQueue::Impl>& q, std::shared_ptr<Block> fn);
void waitForQueue(const std::weak_ptr<SerialQueue::Impl>& q);
// Waits until every serial queue is idle; false when any of them had work
// (the caller then looks at the timer table again).
bool waitAllQueuesIdle();
// The process's end (see Ending.hpp): waits until every serial and global
// queue is idle, what their work hands on included, at most until `until`;
// false (and the busy ones named on stderr) when the bound passed.
bool settleQueues(std::chrono::steady_clock::time_point until);
// Closes every queue and waits for its thread to end; later work runs on the
// caller.
void endQueueThreads(std::chrono::steady_clock::time_point until);
// Ends the dispatcher and wall-clock threads; delayed queue work is dropped.
void endTimerThreads();
// Turns the main loop until the deadline (ns of uptime) or, with untilStop,
// until stop() is called.
// returnAfterWork: come back once one block or timer has run (or at the deadline).
void turn(int64_t deadline, bool untilStop, bool returnAfterWork = false);

} // namespace platform::detail
