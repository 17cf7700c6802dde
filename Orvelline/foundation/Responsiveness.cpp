#include "Orvelline/foundation/Responsiveness.hpp"

#include <mutex>
#include <optional>

#include "Orvelline/foundation/MainStack.hpp"
#include "Orvelline/foundation/StallWatch.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::Responsiveness {

namespace {
// User-initiated, allowing idle system sleep. Linux has no App Nap: the
// activity is only held, with the platform's lifecycle (begun once, never ended).
constexpr uint64_t kUserInitiatedAllowingIdleSleep = 0x00EFFFFF;
std::mutex gLock;
std::optional<Activity> gActivity;
} // namespace

void start() {
    platform::assertMain("Responsiveness::start");
    {
        std::lock_guard<std::mutex> l(gLock);
        if (!gActivity)
            gActivity = Activity{kUserInitiatedAllowingIdleSleep, "Orvelline's menu-bar items answer a click at once"};
    }
    MainStack::remember();
    StallWatch::shared().start();
}

bool napHeldOff() {
    std::lock_guard<std::mutex> l(gLock);
    return gActivity.has_value();
}

const Activity* activity() {
    std::lock_guard<std::mutex> l(gLock);
    return gActivity ? &*gActivity : nullptr;
}

void resetForTests() {
    std::lock_guard<std::mutex> l(gLock);
    gActivity.reset();
}

} // namespace orv::Responsiveness
