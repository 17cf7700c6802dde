#pragma once
// Holds the process's write-behind queue shut until released, so a test sees
// what waits behind it (this process reads it, the disk does not have it
// yet); the queue has run dry again once the gate is gone.
#include <future>

#include "platform/fs/WriteBehind.hpp"

namespace orvtest {

class WriteBehindGate {
public:
    WriteBehindGate() {
        std::shared_future<void> shut = open_.get_future().share();
        platform::fs::WriteBehind::post([shut] { shut.wait(); });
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

} // namespace orvtest
