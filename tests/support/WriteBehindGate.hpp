#pragma once
// Holds the process's write-behind queue shut until released, so a test sees
// what waits behind it (this process reads it, the disk does not have it
// yet); the queue has run dry again once the gate is gone. Made, it has let
// what was handed in before it land, so nothing earlier is still being
// written while the test works on the disk.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "platform/fs/WriteBehind.hpp"

namespace orvtest {

class WriteBehindGate {
public:
    WriteBehindGate() {
        std::shared_future<void> shut = open_.get_future().share();
        auto reached = std::make_shared<std::promise<void>>();
        std::future<void> atGate = reached->get_future();
        platform::fs::WriteBehind::post([shut, reached] {
            reached->set_value();
            shut.wait();
        });
        atGate.wait();
    }
    ~WriteBehindGate() {
        release();
        platform::fs::WriteBehind::drain();
    }
    WriteBehindGate(const WriteBehindGate&) = delete;
    WriteBehindGate& operator=(const WriteBehindGate&) = delete;
    // Lets the queue run on; drain() waits until it has.
    void release() {
        if (released_) return;
        released_ = true;
        open_.set_value();
    }
    void releaseAndDrain() {
        release();
        platform::fs::WriteBehind::drain();
    }

private:
    std::promise<void> open_;
    bool released_ = false;
};

// Keeps the queue busy until the process has begun to exit, so only the
// exit's own wait can land what is handed in after this (a helper process).
inline void holdWriteBehindUntilExit() {
    static std::atomic<bool> exiting{false};
    platform::fs::WriteBehind::post([] {
        while (!exiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // Registered after the queue's own exit wait, so it runs first.
    std::atexit([] { exiting = true; });
}

} // namespace orvtest
