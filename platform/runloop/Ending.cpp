#include "platform/runloop/Ending.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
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
    const auto until = std::chrono::steady_clock::now() + kSettleBound;
    (void)detail::settleQueues(until);
    std::vector<std::function<void()>> stops;
    {
        std::lock_guard lk(r.m);
        stops.swap(r.stops);
    }
    for (auto it = stops.rbegin(); it != stops.rend(); ++it) (*it)();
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
