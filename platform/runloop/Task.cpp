#include "platform/runloop/Task.hpp"

#include <cstdio>
#include <exception>

namespace platform {

struct Task::State {
    bool cancelled = false;
    bool done = false;
    TimerId pendingSleep = 0;
    SleepResult* resultSlot = nullptr;
    std::coroutine_handle<> handle;
};

Task::promise_type::promise_type() : state(std::make_shared<State>()) {}

Task Task::promise_type::get_return_object() {
    state->handle = std::coroutine_handle<promise_type>::from_promise(*this);
    // The body starts as a main-queue block, like a task created on the main actor.
    MainLoop::post([s = state] {
        if (!s->done) s->handle.resume();
    });
    return Task(state);
}

std::suspend_never Task::promise_type::final_suspend() noexcept {
    state->done = true;
    return {};
}

void Task::promise_type::unhandled_exception() noexcept {
    std::fprintf(stderr, "platform: a main-actor task ended with an exception\n");
    state->done = true;
}

void Task::cancel() {
    if (!state_ || state_->done || state_->cancelled) {
        if (state_) state_->cancelled = true;
        return;
    }
    state_->cancelled = true;
    if (state_->pendingSleep != 0 && MainLoop::isPending(state_->pendingSleep)) {
        MainLoop::cancel(state_->pendingSleep);
        state_->pendingSleep = 0;
        if (state_->resultSlot) *state_->resultSlot = SleepResult::Cancelled;
        state_->resultSlot = nullptr;
        MainLoop::post([s = state_] { s->handle.resume(); });
    }
}

bool Task::isCancelled() const { return state_ && state_->cancelled; }
bool Task::isDone() const { return !state_ || state_->done; }

bool SleepAwaiter::await_ready() const noexcept { return false; }

bool SleepAwaiter::await_suspend(std::coroutine_handle<Task::promise_type> h) {
    state = h.promise().state;
    if (state->cancelled) {
        result = SleepResult::Cancelled;
        return false; // go on at once
    }
    result = SleepResult::Elapsed;
    state->resultSlot = &result;
    state->pendingSleep = MainLoop::postAfter(seconds, [s = state] {
        s->pendingSleep = 0;
        s->resultSlot = nullptr;
        s->handle.resume();
    });
    return true;
}

} // namespace platform
