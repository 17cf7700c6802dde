#include "platform/fs/WriteBehind.hpp"

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "platform/runloop/Ending.hpp"

namespace platform::fs::WriteBehind {
namespace {

struct Entry {
    const void* key = nullptr;
    Job job;
};

struct Queue {
    std::mutex mu;
    std::condition_variable due;  // a job was posted
    std::condition_variable done; // a job ended
    std::deque<Entry> waiting;
    uint64_t posted = 0, finished = 0;
    pid_t thread = 0; // the process whose thread runs the queue (a forked child has none)
    bool ended = false;   // the process is ending: jobs run on the caller
    bool running = false; // the thread's loop is under way
    std::mutex inTurn;    // jobs run on callers one at a time
};

// Never destroyed: the thread outlives static destruction.
Queue& queue() {
    static auto* q = new Queue;
    return *q;
}

void run() {
    ::pthread_setname_np(::pthread_self(), "write-behind");
    auto& q = queue();
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(q.mu);
            q.due.wait(lock, [&] { return !q.waiting.empty() || q.ended; });
            if (q.waiting.empty()) break;
            job = std::move(q.waiting.front().job);
            q.waiting.pop_front();
        }
        if (job) job();
        {
            std::lock_guard<std::mutex> lock(q.mu);
            ++q.finished;
        }
        q.done.notify_all();
    }
    std::lock_guard<std::mutex> lock(q.mu);
    q.running = false;
    q.done.notify_all();
}

// As the process ends: what was posted lands, then the thread ends.
void endThread() {
    auto& q = queue();
    std::unique_lock<std::mutex> lock(q.mu);
    if (q.thread != ::getpid()) return;
    q.ended = true;
    q.due.notify_all();
    q.done.wait(lock, [&] { return !q.running; });
}

// Under q.mu: the thread is started in this process, and a normal exit waits.
void startLocked(Queue& q) {
    if (q.thread == ::getpid() || q.ended) return;
    if (q.thread == 0) {
        std::atexit(drain);
        ending::atStop(endThread);
    }
    // A forked child: a job its parent was running never ends here.
    q.finished = q.posted - q.waiting.size();
    q.thread = ::getpid();
    // Started only before the end's joins, which come after endThread.
    q.running = ending::startThread("write-behind", run);
}

} // namespace

void post(Job job) { postOrExtend(nullptr, std::move(job), {}); }

void postOrExtend(const void* key, Job job, const std::function<void()>& extend) {
    auto& q = queue();
    bool here = false;
    {
        std::lock_guard<std::mutex> lock(q.mu);
        if (key && !q.waiting.empty() && q.waiting.back().key == key) {
            if (extend) extend();
            return;
        }
        startLocked(q);
        here = q.ended;
        if (!here) q.waiting.push_back({key, std::move(job)});
        ++q.posted;
    }
    if (!here) {
        q.due.notify_one();
        return;
    }
    // The process is ending and no thread is left: the job runs on the
    // caller, one at a time.
    {
        std::lock_guard<std::mutex> turn(q.inTurn);
        if (job) job();
    }
    {
        std::lock_guard<std::mutex> lock(q.mu);
        ++q.finished;
    }
    q.done.notify_all();
}

void drain() {
    auto& q = queue();
    std::unique_lock<std::mutex> lock(q.mu);
    if (q.thread == 0) return; // nothing was ever posted
    startLocked(q);
    const uint64_t target = q.posted;
    q.done.wait(lock, [&] { return q.finished >= target; });
}

bool busy() {
    auto& q = queue();
    std::lock_guard<std::mutex> lock(q.mu);
    return q.finished < q.posted;
}

} // namespace platform::fs::WriteBehind
