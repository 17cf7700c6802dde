#pragma once
// The census read from a main-actor task without holding the main thread:
// `co_await Census::freshItems()` (or `freshWalk()`) walks the bar on the
// census's queue (a walk begun after this point, never one already under
// way) and resumes the task on the main thread with the items (the walk),
// empty (none) when no walk may run.
#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

#include "Orvelline/census/Census.hpp"

namespace orv::Census {

struct FreshWalkAwaiter {
    std::optional<Walk> walk;

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> task) {
        // The gate may answer at once, before the task is suspended: then it
        // goes on without suspending.
        auto suspended = std::make_shared<bool>(false);
        auto answered = std::make_shared<bool>(false);
        walkFreshOffMain([this, task, suspended, answered](std::optional<Walk> w) {
            walk = std::move(w);
            *answered = true;
            if (*suspended) task.resume();
        });
        if (*answered) return false;
        *suspended = true;
        return true;
    }
    // None when no walk may run.
    std::optional<Walk> await_resume() noexcept { return std::move(walk); }
};

struct FreshItemsAwaiter : FreshWalkAwaiter {
    std::vector<BarItem> await_resume() noexcept { return walk ? std::move(walk->items) : std::vector<BarItem>{}; }
};

// Main thread, inside a task.
inline FreshWalkAwaiter freshWalk() { return {}; }
inline FreshItemsAwaiter freshItems() { return {}; }

} // namespace orv::Census
