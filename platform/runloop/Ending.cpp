#include "platform/runloop/Ending.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

#include "platform/runloop/Scheduler.hpp"

namespace platform::ending {
namespace {

struct EndRecord {
    std::mutex m;
    std::condition_variable done;
    std::vector<std::function<void()>> stops;
    bool started = false;
    bool finished = false;
};

// Never destroyed: a thread may register or ask while exit runs.
EndRecord& endRecord() {
    static auto* r = new EndRecord();
    return *r;
}

std::atomic<bool> queuesEnded{false};
std::atomic<bool> stopAsked{false};

struct OwnThread {
    pthread_t handle{};
    const char* name = "";
    std::function<void()> work, wake;
    bool done = false;
};

// Never destroyed, like the record: a thread reads it as it ends.
struct OwnThreads {
    std::mutex m;
    std::condition_variable changed; // a thread ended, or the end was asked for
    std::list<std::shared_ptr<OwnThread>> live;
    std::list<std::shared_ptr<OwnThread>> parents; // a forked child's: never run here
    pid_t pid = 0;        // the process they run in (a forked child has none of them)
    bool joining = false; // no thread starts any more
    int fd = -1;          // readable once the end was asked for
};

OwnThreads& ownThreads() {
    static auto* t = [] {
        auto* made = new OwnThreads();
        made->fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        return made;
    }();
    return *t;
}

// Under t.m: the threads listed belong to this process.
void adoptLocked(OwnThreads& t) {
    if (t.pid == ::getpid()) return;
    t.pid = ::getpid();
    // Kept, not destroyed: what the parent's threads hold may be mid-change.
    t.parents.splice(t.parents.end(), t.live);
}

void* runOwnThread(void* arg) {
    std::shared_ptr<OwnThread> self = std::move(*static_cast<std::shared_ptr<OwnThread>*>(arg));
    delete static_cast<std::shared_ptr<OwnThread>*>(arg);
    self->work();
    self->work = nullptr; // what it holds goes on this thread, before the join
    auto& t = ownThreads();
    std::lock_guard lk(t.m);
    self->done = true;
    t.changed.notify_all();
    return nullptr;
}

void joinAll(std::vector<std::shared_ptr<OwnThread>>& ended) {
    for (auto& e : ended) ::pthread_join(e->handle, nullptr);
    ended.clear();
}

void askStop() {
    auto& t = ownThreads();
    std::lock_guard lk(t.m);
    if (stopAsked.exchange(true)) return;
    const uint64_t one = 1;
    if (t.fd >= 0) (void)!::write(t.fd, &one, sizeof one);
    t.changed.notify_all();
}

// Wakes every thread of its own and joins it; bounded by `until`. The
// caller's own thread (an end asked for from one) is left to the exit.
void endOwnThreads(std::chrono::steady_clock::time_point until) {
    auto& t = ownThreads();
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard lk(t.m);
        adoptLocked(t);
        t.joining = true;
        for (auto& e : t.live)
            if (e->wake && !e->done) wakes.push_back(e->wake);
    }
    for (auto& w : wakes) w();
    const pthread_t me = ::pthread_self();
    std::vector<std::shared_ptr<OwnThread>> ended;
    {
        std::unique_lock lk(t.m);
        (void)t.changed.wait_until(lk, until, [&] {
            for (auto& e : t.live)
                if (!e->done && !::pthread_equal(e->handle, me)) return false;
            return true;
        });
        std::list<std::shared_ptr<OwnThread>> all;
        all.swap(t.live);
        // Joined or detached as decided here, under the lock: a thread that
        // ends after it was detached must not be joined as well.
        for (auto& e : all)
            if (e->done) {
                ended.push_back(e);
            } else {
                if (!::pthread_equal(e->handle, me)) std::fprintf(stderr, "platform: the thread %s did not end\n", e->name);
                ::pthread_detach(e->handle);
            }
    }
    joinAll(ended);
}

// Long enough for any write; a block that waits for the main thread (which
// no longer turns) is left after it.
constexpr auto kSettleBound = std::chrono::seconds(10);

} // namespace

void atStop(std::function<void()> stop) {
    auto& r = endRecord();
    {
        std::lock_guard lk(r.m);
        if (!r.started) {
            r.stops.push_back(std::move(stop));
            return;
        }
    }
    stop();
}

bool begun() { return queuesEnded.load(std::memory_order_acquire); }

bool stopping() { return stopAsked.load(); }

bool startThread(const char* name, std::function<void()> work, std::function<void()> wake, std::size_t stackBytes) {
    auto& t = ownThreads();
    auto entry = std::make_shared<OwnThread>();
    entry->name = name;
    entry->work = std::move(work);
    entry->wake = std::move(wake);
    std::vector<std::shared_ptr<OwnThread>> ended;
    bool started = false;
    {
        std::lock_guard lk(t.m);
        adoptLocked(t);
        if (!t.joining) {
            // Threads that ended since the last start are joined here, so none piles up.
            for (auto it = t.live.begin(); it != t.live.end();) {
                if ((*it)->done) {
                    ended.push_back(std::move(*it));
                    it = t.live.erase(it);
                } else {
                    ++it;
                }
            }
            pthread_attr_t attr;
            ::pthread_attr_init(&attr);
            if (stackBytes) ::pthread_attr_setstacksize(&attr, stackBytes);
            auto* arg = new std::shared_ptr<OwnThread>(entry);
            // Started under the lock: the thread records its end only once it is listed.
            if (::pthread_create(&entry->handle, &attr, runOwnThread, arg) == 0) {
                t.live.push_back(entry);
                started = true;
            } else {
                delete arg;
            }
            ::pthread_attr_destroy(&attr);
        }
    }
    joinAll(ended);
    return started;
}

struct OwnedThread::Latch {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;   // the work returned
    bool joined = false; // the owner heard of it, and may be gone
};

bool OwnedThread::start(const char* name, std::function<void()> work, std::function<void()> wake,
                        std::size_t stackBytes) {
    if (latch_) return false;
    auto latch = std::make_shared<Latch>();
    std::function<void()> guardedWake;
    // The end may wake a thread whose owner just joined it and went: the
    // owner's wake runs only while the owner has not heard of the end.
    if (wake)
        guardedWake = [latch, wake = std::move(wake)] {
            std::lock_guard lk(latch->m);
            if (!latch->joined) wake();
        };
    const bool started = startThread(
        name,
        [latch, work = std::move(work)]() mutable {
            work();
            work = nullptr; // what it holds goes before the owner hears of the end
            std::lock_guard lk(latch->m);
            latch->done = true;
            latch->cv.notify_all();
        },
        std::move(guardedWake), stackBytes);
    if (started) latch_ = std::move(latch);
    return started;
}

void OwnedThread::join() {
    if (!latch_) return;
    {
        std::unique_lock lk(latch_->m);
        latch_->cv.wait(lk, [&] { return latch_->done; });
        latch_->joined = true;
    }
    latch_.reset();
}

OwnedThread::~OwnedThread() { join(); }

bool sleepUnlessStopping(double seconds) {
    auto& t = ownThreads();
    std::unique_lock lk(t.m);
    return t.changed.wait_for(lk, std::chrono::duration<double>(std::max(0.0, seconds)), [] { return stopping(); });
}

int stoppingFd() { return ownThreads().fd; }

void stopBackgroundWork() {
    auto& r = endRecord();
    {
        std::unique_lock lk(r.m);
        if (r.started) {
            r.done.wait(lk, [&] { return r.finished; });
            return;
        }
        r.started = true;
    }
    askStop();
    const auto until = std::chrono::steady_clock::now() + kSettleBound;
    (void)detail::settleQueues(until);
    std::vector<std::function<void()>> stops;
    {
        std::lock_guard lk(r.m);
        stops.swap(r.stops);
    }
    for (auto it = stops.rbegin(); it != stops.rend(); ++it) (*it)();
    // Before the queues end: such a thread may wait for work it gave one.
    endOwnThreads(until);
    // What the stops handed to a queue runs too; then no queue thread is left.
    (void)detail::settleQueues(until);
    queuesEnded.store(true, std::memory_order_release);
    detail::endQueueThreads(until);
    detail::endTimerThreads();
    std::lock_guard lk(r.m);
    r.finished = true;
    r.done.notify_all();
}

void exitProcess(int code) {
    stopBackgroundWork();
    std::exit(code);
}

} // namespace platform::ending
