#pragma once
// One event, signalled once by one thread and waited for by another. The
// waiter may give up before the signal comes, so both sides usually hold the
// signal through a shared_ptr. Safe from any thread.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {

class OneShot {
public:
    void signal() {
        std::lock_guard<std::mutex> l(m_);
        done_ = true;
        cv_.notify_all();
    }
    // True when signalled within `seconds` (negative: waits without limit).
    bool waitFor(double seconds) {
        std::unique_lock<std::mutex> l(m_);
        if (seconds < 0) {
            cv_.wait(l, [&] { return done_; });
            return true;
        }
        return cv_.wait_for(l, std::chrono::duration<double>(seconds), [&] { return done_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
};

// The same, carrying the answer.
template <class T>
class OneShotValue {
public:
    void signal(T value) {
        std::lock_guard<std::mutex> l(m_);
        value_ = std::move(value);
        cv_.notify_all();
    }
    // The value when it came within `seconds`; nothing otherwise.
    std::optional<T> waitFor(double seconds) {
        std::unique_lock<std::mutex> l(m_);
        if (!cv_.wait_for(l, std::chrono::duration<double>(seconds), [&] { return value_.has_value(); }))
            return std::nullopt;
        return std::move(value_);
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::optional<T> value_;
};

} // namespace platform
