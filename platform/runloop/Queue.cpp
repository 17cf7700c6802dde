#include "platform/runloop/Queue.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

#include "platform/runloop/GlobalQueues.hpp"
#include "platform/runloop/Scheduler.hpp"

namespace platform {
namespace {

// Set as the process ends: no queue thread is started again, and work given
// to a queue runs on the caller.
std::atomic<bool> queueThreadsEnded{false};

// The queue threads alive, so the end can wait for the last of them and
// join them all: a thread's own end (its thread-local cleanup, the crypto
// library's among them) must be over before exit runs.
struct WorkerCount {
    std::mutex m;
    std::condition_variable none;
    int alive = 0;
    struct Handle {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Handle> handles;
};

WorkerCount& workerCount() {
    static auto* w = new WorkerCount(); // never destroyed: counted down at exit
    return *w;
}

} // namespace

struct SerialQueue::Impl : std::enable_shared_from_this<SerialQueue::Impl> {
    std::string label;
    QoS qos;
    std::mutex m;
    std::condition_variable cv;     // work arrived or queue closed
    std::condition_variable idleCv; // queue drained
    std::deque<Block> work;
    bool closed = false;
    bool busy = false;
    bool started = false;
    std::thread::id worker;

    void start() {
        started = true;
        auto& w = workerCount();
        std::lock_guard wl(w.m);
        ++w.alive;
        // Threads of queues that went away are joined here, so handles do not pile up.
        std::erase_if(w.handles, [](WorkerCount::Handle& h) {
            if (!h.done->load()) return false;
            h.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        w.handles.push_back({std::thread([self = shared_from_this(), done]() mutable {
                                 self->loop();
                                 self.reset(); // the queue's state may go with this thread
                                 auto& w = workerCount();
                                 std::lock_guard lk(w.m);
                                 if (--w.alive == 0) w.none.notify_all();
                                 *done = true;
                             }),
                             done});
    }

    // The process is ending and no thread runs the queue: the caller runs
    // what is queued, in order, and anything queued meanwhile. Call with `m`.
    void drainHere(std::unique_lock<std::mutex>& lk) {
        const std::thread::id before = worker;
        busy = true;
        worker = std::this_thread::get_id();
        while (!work.empty()) {
            Block block = std::move(work.front());
            work.pop_front();
            lk.unlock();
            block();
            block = nullptr;
            lk.lock();
        }
        busy = false;
        worker = before;
        idleCv.notify_all();
    }

    void loop() {
        {
            std::lock_guard lk(m);
            worker = std::this_thread::get_id();
        }
        pthread_setname_np(pthread_self(), label.substr(0, 15).c_str());
        std::unique_lock lk(m);
        for (;;) {
            // `busy` without this thread at work: a sync block runs on its caller.
            cv.wait(lk, [&] { return (!work.empty() || closed) && !busy; });
            if (work.empty()) break; // closed and drained
            Block block = std::move(work.front());
            work.pop_front();
            busy = true;
            lk.unlock();
            block();
            block = nullptr; // release captures off the lock
            lk.lock();
            busy = false;
            if (work.empty()) idleCv.notify_all();
        }
        started = false;
        idleCv.notify_all();
    }

    void push(Block block) {
        {
            std::unique_lock lk(m);
            work.push_back(std::move(block));
            if (!started && queueThreadsEnded.load(std::memory_order_acquire)) {
                if (!busy) drainHere(lk); // else whoever runs the queue now runs it
                return;
            }
            if (!started) start();
        }
        // After the lock is let go: the worker does not wake only to wait for it.
        cv.notify_one();
    }
};

namespace {

struct Registry {
    std::mutex m;
    std::vector<std::weak_ptr<SerialQueue::Impl>> queues;
};

Registry& registry() {
    static auto* r = new Registry();
    return *r;
}

} // namespace

SerialQueue::SerialQueue(std::string label, QoS qos) : impl_(std::make_shared<Impl>()) {
    impl_->label = std::move(label);
    impl_->qos = qos;
    auto& r = registry();
    std::lock_guard lk(r.m);
    std::erase_if(r.queues, [](const auto& w) { return w.expired(); });
    r.queues.push_back(impl_);
}

SerialQueue::~SerialQueue() {
    // Pending blocks still run on the detached worker, which keeps the state
    // alive; a queue destroyed by its own last block never joins itself.
    std::lock_guard lk(impl_->m);
    impl_->closed = true;
    impl_->cv.notify_all();
}

void SerialQueue::async(Block block) { impl_->push(std::move(block)); }

TimerId SerialQueue::asyncAfter(double seconds, Block block) {
    detail::Item item;
    item.target = detail::Target::Queue;
    item.queue = impl_;
    item.fn = std::make_shared<Block>(std::move(block));
    {
        auto& s = detail::sched();
        std::lock_guard lk(s.m);
        item.due = detail::uptimeNowLocked(s) + detail::waitNanos(seconds);
    }
    return detail::addItem(std::move(item));
}

void SerialQueue::sync(const Block& block) {
    if (isCurrent()) {
        std::fprintf(stderr, "platform: sync onto the current queue '%s'\n", impl_->label.c_str());
        std::abort();
    }
    {
        // An idle queue runs the block on the calling thread, as its worker
        // would: no thread is woken or started just to wait for it (a
        // command-line run's final flushes would otherwise start two).
        std::unique_lock lk(impl_->m);
        if (impl_->work.empty() && !impl_->busy) {
            const std::thread::id worker = impl_->worker;
            impl_->busy = true;
            impl_->worker = std::this_thread::get_id();
            lk.unlock();
            struct Release {
                std::shared_ptr<Impl> q; // the queue may be dropped while its block runs
                std::thread::id worker;
                ~Release() {
                    std::unique_lock lk(q->m);
                    q->busy = false;
                    q->worker = worker;
                    if (q->work.empty()) {
                        q->idleCv.notify_all();
                    } else if (!q->started && queueThreadsEnded.load(std::memory_order_acquire)) {
                        q->drainHere(lk);
                    } else {
                        if (!q->started) q->start();
                        q->cv.notify_one();
                    }
                    if (q->closed) q->cv.notify_all();
                }
            } release{impl_, worker};
            block();
            return;
        }
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    impl_->push([&] {
        block();
        std::lock_guard lk(m);
        done = true;
        cv.notify_all();
    });
    std::unique_lock lk(m);
    cv.wait(lk, [&] { return done; });
}

bool SerialQueue::isCurrent() const {
    std::lock_guard lk(impl_->m);
    return impl_->busy && impl_->worker == std::this_thread::get_id();
}

const std::string& SerialQueue::label() const { return impl_->label; }

namespace detail {

void dispatchToQueue(const std::weak_ptr<SerialQueue::Impl>& q, std::shared_ptr<Block> fn) {
    if (auto impl = q.lock()) impl->push([fn] { (*fn)(); });
}

void waitForQueue(const std::weak_ptr<SerialQueue::Impl>& q) {
    auto impl = q.lock();
    if (!impl) return;
    std::unique_lock lk(impl->m);
    if (impl->busy && impl->worker == std::this_thread::get_id()) return;
    impl->idleCv.wait(lk, [&] { return impl->work.empty() && !impl->busy; });
}

bool waitAllQueuesIdle() {
    std::vector<std::shared_ptr<SerialQueue::Impl>> live;
    {
        auto& r = registry();
        std::lock_guard lk(r.m);
        for (const auto& w : r.queues)
            if (auto q = w.lock()) live.push_back(std::move(q));
    }
    bool wasIdle = true;
    for (const auto& q : live) {
        std::unique_lock lk(q->m);
        if (q->busy && q->worker == std::this_thread::get_id()) continue;
        if (!q->work.empty() || q->busy) {
            wasIdle = false;
            q->idleCv.wait(lk, [&] { return q->work.empty() && !q->busy; });
        }
    }
    return wasIdle;
}

} // namespace detail

namespace {

// A small shared pool stands in for the global concurrent queues; the
// quality of service is only a label here.
class Pool {
public:
    Pool() {
        threads_ = int(std::max(2u, std::min(4u, std::thread::hardware_concurrency())));
        for (int i = 0; i < threads_; ++i) handles_.emplace_back([this] { loop(); });
    }
    void push(Block b) {
        {
            std::lock_guard lk(m_);
            if (!ended_) {
                work_.push_back(std::move(b));
                ++outstanding_;
                cv_.notify_one();
                return;
            }
        }
        b(); // the process is ending: no pool thread is left to run it
    }
    bool waitIdle(double seconds) {
        std::unique_lock lk(m_);
        return idle_.wait_for(lk, std::chrono::duration<double>(seconds), [&] { return outstanding_ == 0; });
    }
    // Answers whether it was idle at once, and (in `settled`) whether it went
    // idle before `until`.
    bool waitIdleUntil(std::chrono::steady_clock::time_point until, bool& settled) {
        std::unique_lock lk(m_);
        const bool wasIdle = outstanding_ == 0;
        settled = idle_.wait_until(lk, until, [&] { return outstanding_ == 0; });
        return wasIdle;
    }
    // Its threads end once what is queued has run.
    bool end(std::chrono::steady_clock::time_point until) {
        std::unique_lock lk(m_);
        ended_ = true;
        cv_.notify_all();
        if (!idle_.wait_until(lk, until, [&] { return threads_ == 0; })) return false;
        lk.unlock();
        for (auto& t : handles_) t.join(); // each has left its loop: its own end follows at once
        handles_.clear();
        return true;
    }
private:
    void loop() {
        pthread_setname_np(pthread_self(), "global-queue");
        std::unique_lock lk(m_);
        for (;;) {
            cv_.wait(lk, [&] { return !work_.empty() || ended_; });
            if (work_.empty()) break;
            Block b = std::move(work_.front());
            work_.pop_front();
            lk.unlock();
            b();
            b = nullptr;
            lk.lock();
            if (--outstanding_ == 0) idle_.notify_all();
        }
        --threads_;
        idle_.notify_all();
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::condition_variable idle_;
    std::deque<Block> work_;
    int outstanding_ = 0; // queued or running
    int threads_ = 0;
    bool ended_ = false;
    std::vector<std::thread> handles_;
};

Pool& pool() {
    static Pool* p = new Pool(); // lives for the process; its threads never exit
    return *p;
}

} // namespace

void dispatchGlobal(QoS, Block block) { pool().push(std::move(block)); }

namespace detail {
namespace {

std::vector<std::shared_ptr<SerialQueue::Impl>> liveQueues() {
    std::vector<std::shared_ptr<SerialQueue::Impl>> live;
    auto& r = registry();
    std::lock_guard lk(r.m);
    for (const auto& w : r.queues)
        if (auto q = w.lock()) live.push_back(std::move(q));
    return live;
}

} // namespace

bool settleQueues(std::chrono::steady_clock::time_point until) {
    for (;;) {
        bool wasIdle = true;
        for (const auto& q : liveQueues()) {
            std::unique_lock lk(q->m);
            if (q->busy && q->worker == std::this_thread::get_id()) continue;
            const auto idle = [&] { return q->work.empty() && !q->busy; };
            if (idle()) continue;
            wasIdle = false;
            if (!q->idleCv.wait_until(lk, until, idle)) {
                std::fprintf(stderr, "platform: queue '%s' still busy as the process ends\n", q->label.c_str());
                return false;
            }
        }
        bool settled = true;
        if (!pool().waitIdleUntil(until, settled)) wasIdle = false;
        if (!settled) {
            std::fprintf(stderr, "platform: a global queue still busy as the process ends\n");
            return false;
        }
        if (wasIdle) return true;
    }
}

void endQueueThreads(std::chrono::steady_clock::time_point until) {
    queueThreadsEnded.store(true, std::memory_order_release);
    for (const auto& q : liveQueues()) {
        std::lock_guard lk(q->m);
        q->closed = true;
        q->cv.notify_all();
    }
    if (!pool().end(until)) std::fprintf(stderr, "platform: a global queue thread did not end\n");
    auto& w = workerCount();
    std::unique_lock lk(w.m);
    if (!w.none.wait_until(lk, until, [&] { return w.alive == 0; })) {
        std::fprintf(stderr, "platform: %d queue threads did not end\n", w.alive);
        return;
    }
    std::vector<WorkerCount::Handle> handles;
    handles.swap(w.handles);
    lk.unlock();
    for (auto& h : handles) h.thread.join();
}

} // namespace detail

bool waitGlobalQueuesIdle(double seconds) { return pool().waitIdle(seconds); }

} // namespace platform
