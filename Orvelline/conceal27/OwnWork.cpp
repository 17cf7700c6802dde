#include "Orvelline/conceal27/OwnWork.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orv::Conceal27Work {
namespace {
// Never destroyed: a block may still end after the process began exiting.
std::mutex& mu() {
    static auto* m = new std::mutex;
    return *m;
}
std::condition_variable& done() {
    static auto* c = new std::condition_variable;
    return *c;
}
int gCount = 0;
} // namespace

void dispatch(platform::QoS qos, std::function<void()> block) {
    {
        std::lock_guard lk(mu());
        ++gCount;
    }
    platform::dispatchGlobal(qos, [block = std::move(block)] {
        block();
        std::lock_guard lk(mu());
        --gCount;
        done().notify_all();
    });
}

int inFlight() {
    std::lock_guard lk(mu());
    return gCount;
}

bool waitForOwnThreads(double seconds) {
    std::unique_lock lk(mu());
    return done().wait_for(lk, std::chrono::duration<double>(seconds), [] { return gCount == 0; });
}

} // namespace orv::Conceal27Work
