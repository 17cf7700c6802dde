#include "platform/fs/WriteBehind.hpp"

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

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
            q.due.wait(lock, [&] { return !q.waiting.empty(); });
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
}

// Under q.mu: the thread is started in this process, and a normal exit waits.
void startLocked(Queue& q) {
    if (q.thread == ::getpid()) return;
    if (q.thread == 0) std::atexit(drain);
    // A forked child: a job its parent was running never ends here.
    q.finished = q.posted - q.waiting.size();
    q.thread = ::getpid();
    std::thread(run).detach();
}

} // namespace

void post(Job job) { postOrExtend(nullptr, std::move(job), {}); }

void postOrExtend(const void* key, Job job, const std::function<void()>& extend) {
    auto& q = queue();
    {
        std::lock_guard<std::mutex> lock(q.mu);
        if (key && !q.waiting.empty() && q.waiting.back().key == key) {
            if (extend) extend();
            return;
        }
        startLocked(q);
        q.waiting.push_back({key, std::move(job)});
        ++q.posted;
    }
    q.due.notify_one();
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
