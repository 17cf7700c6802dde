#pragma once
// Named serial queues and the global concurrent queues.
#include <functional>
#include <memory>
#include <string>

#include "platform/runloop/MainLoop.hpp"

namespace platform {

enum class QoS { UserInteractive, UserInitiated, Default, Utility, Background };

class SerialQueue {
public:
    explicit SerialQueue(std::string label, QoS qos = QoS::Default);
    ~SerialQueue(); // pending blocks still run; never joins its own thread
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(Block block);
    // Delayed on the process clock (virtual time in tests).
    TimerId asyncAfter(double seconds, Block block);
    // Runs the block on the queue and waits; on an idle queue the block runs
    // on the calling thread, still in turn with every other block. Calling
    // it from the queue itself is a programming error and aborts.
    void sync(const Block& block);
    bool isCurrent() const;
    const std::string& label() const;

    struct Impl;
private:
    std::shared_ptr<Impl> impl_;
};

// Global concurrent queue of a quality of service (a small thread pool).
void dispatchGlobal(QoS qos, Block block);

} // namespace platform
