#pragma once
// Main-actor tasks: C++20 coroutines scheduled on the main queue, with
// awaitable sleeps that report whether they elapsed or were cancelled.
#include <coroutine>
#include <memory>

#include "platform/runloop/MainLoop.hpp"

namespace platform {

enum class SleepResult { Elapsed, Cancelled };

class Task {
public:
    struct State;
    struct promise_type {
        std::shared_ptr<State> state;
        promise_type();
        Task get_return_object();
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept;
        void return_void() noexcept {}
        void unhandled_exception() noexcept;
    };

    Task() = default;
    // Cancelling makes a pending sleep return Cancelled at once; later sleeps
    // return Cancelled without waiting.
    void cancel();
    bool isCancelled() const;
    bool isDone() const;

private:
    explicit Task(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
};

struct SleepAwaiter {
    double seconds;
    std::shared_ptr<Task::State> state;
    SleepResult result = SleepResult::Elapsed;
    bool await_ready() const noexcept;
    bool await_suspend(std::coroutine_handle<Task::promise_type> h);
    SleepResult await_resume() const noexcept { return result; }
};

// co_await sleep(0.3) inside a Task.
inline SleepAwaiter sleep(double seconds) { return SleepAwaiter{seconds, nullptr}; }

// Awaiting yieldToMain() lets queued main-queue work run before continuing.
inline SleepAwaiter yieldToMain() { return SleepAwaiter{0.0, nullptr}; }

} // namespace platform
