#include "platform/runloop/MainLoop.hpp"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <pthread.h>
#include <unistd.h>
#include <vector>

#include "platform/runloop/LoopResets.hpp"
#include "platform/runloop/Scheduler.hpp"

namespace platform {
namespace detail {

Sched& sched() {
    // Never destroyed: detached queue threads may still touch it at exit.
    static Sched* s = new Sched();
    return *s;
}

namespace {

constexpr int64_t kForever = std::numeric_limits<int64_t>::max();

bool modeAllows(const Sched& s, const Item& it) {
    return it.modes == TimerModes::Common || s.trackingDepth == 0;
}

constexpr int64_t kNotWaiting = std::numeric_limits<int64_t>::min();

// Live only: hands due queue work to its queue, so it never waits for the
// main thread to turn. Main-thread timers and delayed blocks are the main
// thread's own: it wakes for them itself, and a second thread waking for
// them too would only find them gone.
void dispatcherLoop() {
    pthread_setname_np(pthread_self(), "runloop.timers");
    auto& s = sched();
    std::unique_lock lk(s.m);
    for (;;) {
        if (s.timerThreadsEnded) break;
        int64_t next = kForever;
        if (!s.virt) {
            int64_t now = uptimeNowLocked(s);
            for (auto it = s.items.begin(); it != s.items.end();) {
                Item& item = it->second;
                if (item.target != Target::Queue) { ++it; continue; }
                if (item.due <= now) {
                    auto q = item.queue;
                    auto fn = item.fn;
                    it = s.items.erase(it);
                    lk.unlock();
                    dispatchToQueue(q, fn);
                    fn.reset(); // the queue may be done with it: dropped outside the lock
                    lk.lock();
                    it = s.items.begin(); // the table may have changed
                    continue;
                }
                next = std::min(next, item.due);
                ++it;
            }
        }
        s.dispatcherWaitUntil = next;
        if (next == kForever) {
            s.schedCv.wait(lk);
        } else {
            int64_t wait = next - uptimeNowLocked(s);
            s.schedCv.wait_for(lk, std::chrono::nanoseconds(std::max<int64_t>(wait, 0)));
        }
        s.dispatcherWaitUntil = kNotWaiting;
    }
    s.dispatcherRunning = false;
    s.schedCv.notify_all();
}

void ensureDispatcher(Sched& s) {
    if (s.dispatcherStarted || s.timerThreadsEnded) return;
    s.dispatcherStarted = true;
    s.dispatcherRunning = true;
    s.dispatcherThread = std::thread(dispatcherLoop);
}

// Earliest item the main thread can act on now (or, in virtual mode, any
// item, since only the main thread moves virtual time). Returns items.end()
// when none.
std::map<TimerId, Item>::iterator earliest(Sched& s, bool includeQueues) {
    auto best = s.items.end();
    for (auto it = s.items.begin(); it != s.items.end(); ++it) {
        const Item& item = it->second;
        if (item.target == Target::MainTimer && (item.running || !modeAllows(s, item))) continue;
        if (item.target == Target::Queue && !includeQueues) continue;
        if (best == s.items.end() || item.due < best->second.due ||
            (item.due == best->second.due && item.seq < best->second.seq))
            best = it;
    }
    return best;
}

// The first queued entry a turn may run now: nothing inside a main-queue
// block (the queue is never re-entered); inside an input handler, blocks
// but no further input (the next event waits for the handler, as the
// platform's event loop hands out one event at a time).
std::deque<Sched::Queued>::iterator runnableQueued(Sched& s) {
    if (s.blockDepth != 0) return s.mainQueue.end();
    for (auto it = s.mainQueue.begin(); it != s.mainQueue.end(); ++it)
        if (!it->input || s.inputDepth == 0) return it;
    return s.mainQueue.end();
}

} // namespace

void endTimerThreads() {
    auto& s = sched();
    std::unique_lock lk(s.m);
    s.timerThreadsEnded = true;
    // Delayed queue work not due yet is dropped with the threads.
    std::vector<std::shared_ptr<Block>> dropped;
    for (auto it = s.items.begin(); it != s.items.end();) {
        if (it->second.target == Target::Queue) {
            dropped.push_back(std::move(it->second.fn));
            it = s.items.erase(it);
        } else {
            ++it;
        }
    }
    if (s.wallWatchWake >= 0) {
        const uint64_t one = 1;
        (void)!write(s.wallWatchWake, &one, sizeof one);
    }
    s.schedCv.notify_all();
    const bool ended =
        s.schedCv.wait_for(lk, std::chrono::seconds(5), [&] { return !s.dispatcherRunning && !s.wallWatchRunning; });
    if (!ended) std::fprintf(stderr, "platform: a timer thread did not end\n");
    std::thread dispatcher = std::move(s.dispatcherThread), wall = std::move(s.wallWatchThread);
    lk.unlock(); // the dropped blocks go outside the lock
    for (std::thread* t : {&dispatcher, &wall}) {
        if (!t->joinable()) continue;
        if (ended) t->join();
        else t->detach();
    }
}

TimerId addItem(Item item) {
    auto& s = sched();
    TimerId id;
    bool wakeDispatcher = false, wakeMain = false;
    {
        std::lock_guard lk(s.m);
        id = s.nextId++;
        item.seq = s.nextSeq++;
        const Target target = item.target;
        const int64_t due = item.due;
        s.items.emplace(id, std::move(item));
        // A waiting thread is woken only when the new item is due before it
        // would wake anyway; one at work looks at the table before it waits.
        if (!s.virt) {
            ensureDispatcher(s); // made by whoever asks first, as before
            wakeDispatcher = target == Target::Queue && due < s.dispatcherWaitUntil;
        }
        wakeMain = s.virt || (target != Target::Queue && due < s.mainWaitUntil);
    }
    // Woken after the lock is let go, so the woken thread does not wake
    // only to wait for the lock again.
    if (wakeDispatcher) s.schedCv.notify_all();
    if (wakeMain) s.mainCv.notify_all();
    return id;
}

void turn(int64_t deadline, bool untilStop, bool returnAfterWork) {
    auto& s = sched();
    std::unique_lock lk(s.m);
    // Counted under the lock, which every return below holds.
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(++d) {}
        ~Depth() { --depth; }
    } depth(s.turnDepth);
    const bool nested = s.turnDepth > 1;
    for (;;) {
        if (untilStop && s.stopRequested) {
            s.stopRequested = false;
            return;
        }
        if (nested && s.exitRequested) return;
        if (returnAfterWork && s.wakeRequested) {
            s.wakeRequested = false;
            return;
        }
        // Queued blocks first, so a delayed block that came due runs before a
        // timer due at the same moment but scheduled after it.
        if (auto next = runnableQueued(s); next != s.mainQueue.end()) {
            Sched::Queued queued = std::move(*next);
            s.mainQueue.erase(next);
            int& depth = queued.input ? s.inputDepth : s.blockDepth;
            ++depth;
            lk.unlock();
            queued.fn();
            // The block's captures go before the lock is taken again: their
            // teardown may cancel a timer, which takes the lock too.
            queued.fn = nullptr;
            lk.lock();
            --depth;
            if (returnAfterWork) return;
            continue;
        }
        const int64_t now = uptimeNowLocked(s);
        auto due = earliest(s, s.virt);
        if (due != s.items.end() && due->second.due <= now) {
            TimerId id = due->first;
            Item& item = due->second;
            auto fn = item.fn;
            switch (item.target) {
            case Target::MainBlock:
                s.mainQueue.push_back({[fn] { (*fn)(); }});
                s.items.erase(due);
                break;
            case Target::Queue: { // virtual mode: run it now, in due order
                auto q = item.queue;
                s.items.erase(due);
                lk.unlock();
                dispatchToQueue(q, fn);
                waitForQueue(q);
                fn.reset();
                lk.lock();
                break;
            }
            case Target::MainTimer:
                // Live, uptime and the wall clock drift apart (the clock is
                // slewed): a wall timer never fires before its wall deadline.
                if (item.wall && !s.virt && wallNowLocked(s) < item.wallDue - 0.0005) {
                    item.due = std::max(uptimeForWallLocked(s, item.wallDue), now + 100'000);
                    continue;
                }
                if (item.repeats) {
                    item.running = true;
                    int64_t next = item.due + item.interval;
                    if (next <= now) next = now + item.interval; // missed fires are skipped
                    item.due = next;
                    item.seq = s.nextSeq++;
                } else {
                    s.items.erase(due);
                }
                lk.unlock();
                (*fn)();
                fn.reset(); // a one-shot's last reference: dropped outside the lock
                lk.lock();
                if (auto again = s.items.find(id); again != s.items.end()) again->second.running = false;
                if (returnAfterWork) return;
                break;
            }
            continue;
        }
        if (!untilStop && now >= deadline) return;
        int64_t next = due == s.items.end() ? kForever : due->second.due;
        int64_t until = untilStop ? next : std::min(next, deadline);
        if (s.virt) {
            // Work handed to queues settles before time moves on, so what it
            // schedules is measured from the moment it was asked for.
            lk.unlock();
            bool settled = waitAllQueuesIdle();
            lk.lock();
            if (!settled) continue; // queue work scheduled more: look again
            if (until == kForever) return; // nothing can ever happen
            s.vUptime = std::max(s.vUptime, until);
            continue;
        }
        s.mainWaitUntil = until;
        if (until == kForever) {
            s.mainCv.wait(lk);
        } else {
            s.mainCv.wait_for(lk, std::chrono::nanoseconds(std::max<int64_t>(until - now, 0)));
        }
        s.mainWaitUntil = kNotWaiting;
    }
}

} // namespace detail

using detail::sched;

void MainLoop::adoptCurrentThread() {
    auto& s = sched();
    std::lock_guard lk(s.m);
    s.mainId = std::this_thread::get_id();
}

bool MainLoop::isMainThread() {
    auto& s = sched();
    std::lock_guard lk(s.m);
    return s.mainId == std::this_thread::get_id();
}

namespace {
void enqueueMain(Block block, bool input) {
    auto& s = sched();
    bool waiting;
    {
        std::lock_guard lk(s.m);
        s.mainQueue.push_back({std::move(block), input});
        waiting = s.virt || s.mainWaitUntil != detail::kNotWaiting;
    }
    // A main thread at work finds the block before it waits again.
    if (waiting) s.mainCv.notify_all();
}
} // namespace

void MainLoop::post(Block block) { enqueueMain(std::move(block), false); }

void MainLoop::deliverInput(Block handler) { enqueueMain(std::move(handler), true); }

TimerId MainLoop::postAfter(double seconds, Block block) {
    detail::Item item;
    item.target = detail::Target::MainBlock;
    item.fn = std::make_shared<Block>(std::move(block));
    {
        auto& s = sched();
        std::lock_guard lk(s.m);
        item.due = detail::uptimeNowLocked(s) + detail::waitNanos(seconds);
    }
    return detail::addItem(std::move(item));
}

TimerId MainLoop::schedule(double interval, bool repeats, Block block, TimerModes modes, double) {
    detail::Item item;
    item.target = detail::Target::MainTimer;
    item.fn = std::make_shared<Block>(std::move(block));
    item.interval = std::max<int64_t>(detail::waitNanos(interval), 1'000'000); // at least 1 ms
    item.repeats = repeats;
    item.modes = modes;
    {
        auto& s = sched();
        std::lock_guard lk(s.m);
        item.due = detail::uptimeNowLocked(s) + detail::waitNanos(interval);
    }
    return detail::addItem(std::move(item));
}

void MainLoop::cancel(TimerId id) {
    auto& s = sched();
    // The timer's block is destroyed after the lock is let go: what it owns
    // may cancel timers of its own as it goes.
    decltype(s.items)::node_type gone;
    std::lock_guard lk(s.m);
    gone = s.items.extract(id);
}

bool MainLoop::isPending(TimerId id) {
    auto& s = sched();
    std::lock_guard lk(s.m);
    return s.items.count(id) != 0;
}

void MainLoop::run() {
    assertMain("MainLoop::run");
    detail::turn(0, true);
}

void MainLoop::stop() {
    auto& s = sched();
    std::lock_guard lk(s.m);
    s.stopRequested = true;
    s.mainCv.notify_all();
}

void MainLoop::requestExit() {
    auto& s = sched();
    {
        std::lock_guard lk(s.m);
        s.exitRequested = true;
    }
    s.mainCv.notify_all();
}

void MainLoop::wake() {
    auto& s = sched();
    {
        std::lock_guard lk(s.m);
        s.wakeRequested = true;
    }
    s.mainCv.notify_all();
}

bool MainLoop::waitsIdle() {
    auto& s = sched();
    std::lock_guard lk(s.m);
    return !s.virt && s.mainWaitUntil != detail::kNotWaiting && s.blockDepth == 0;
}

bool MainLoop::exitRequested() {
    auto& s = sched();
    std::lock_guard lk(s.m);
    return s.exitRequested;
}

void MainLoop::runUntil(double uptimeDeadline) {
    assertMain("MainLoop::runUntil");
    detail::turn(int64_t(uptimeDeadline * 1e9), false);
}

void MainLoop::runOnce(double uptimeDeadline) {
    assertMain("MainLoop::runOnce");
    detail::turn(int64_t(uptimeDeadline * 1e9), false, true);
}

void MainLoop::runFor(double seconds) {
    assertMain("MainLoop::runFor");
    int64_t deadline;
    {
        auto& s = sched();
        std::lock_guard lk(s.m);
        deadline = detail::uptimeNowLocked(s) + detail::waitNanos(seconds);
    }
    detail::turn(deadline, false);
}

void MainLoop::enterTracking() {
    auto& s = sched();
    std::lock_guard lk(s.m);
    ++s.trackingDepth;
}

void MainLoop::leaveTracking() {
    auto& s = sched();
    std::lock_guard lk(s.m);
    if (s.trackingDepth > 0) --s.trackingDepth;
    s.mainCv.notify_all();
}

LoopMode MainLoop::currentMode() {
    auto& s = sched();
    std::lock_guard lk(s.m);
    return s.trackingDepth > 0 ? LoopMode::Tracking : LoopMode::Default;
}

size_t MainLoop::pendingCount() {
    auto& s = sched();
    std::lock_guard lk(s.m);
    return s.items.size();
}

void MainLoop::resetForTests() {
    auto& s = sched();
    // The dropped blocks are destroyed after the lock is let go: what they
    // hold (a popover, a window) may post or ask for the main thread, which
    // takes the same lock.
    decltype(s.items) items;
    decltype(s.mainQueue) mainQueue;
    std::lock_guard lk(s.m);
    items.swap(s.items);
    mainQueue.swap(s.mainQueue);
    s.trackingDepth = 0;
    s.stopRequested = false;
    s.exitRequested = false;
    s.wakeRequested = false;
    ++s.resets;
}

uint64_t mainLoopResets() {
    auto& s = sched();
    std::lock_guard lk(s.m);
    return s.resets;
}

void assertMain(const char* where) {
    if (MainLoop::isMainThread()) return;
    std::fprintf(stderr, "platform: %s must run on the main thread\n", where ? where : "this call");
    std::abort();
}

} // namespace platform
