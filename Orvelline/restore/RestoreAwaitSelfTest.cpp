// The property the restore pass's waits rest on: an awaited wait leaves the
// main thread free for queued work, a nested run loop inside a main-queue
// block does not.
#include <cstdio>
#include <memory>

#include "Orvelline/restore/LayoutRestore.hpp"
#include "Orvelline/restore/RestoreSelfTests.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::RestoreAwaitSelfTest {
namespace {

struct Probe {
    bool ran = false;
    bool ranDuringWait = false;
    bool done = false;
};

void queueWork(const std::shared_ptr<Probe>& p) {
    platform::MainLoop::post([p] { p->ran = true; });
}

platform::Task awaited(std::shared_ptr<Probe> p) {
    queueWork(p);
    co_await LayoutRestore::settle(0.3);
    p->ranDuringWait = p->ran;
    p->done = true;
}

void spinUntilDone(const Probe& p) {
    const double deadline = platform::Clock::uptime() + 3;
    while (!p.done && platform::Clock::uptime() < deadline) platform::MainLoop::runFor(0.05);
}

} // namespace

int32_t run() {
    auto first = std::make_shared<Probe>();
    awaited(first);
    spinUntilDone(*first);

    auto second = std::make_shared<Probe>();
    platform::MainLoop::post([second] {
        queueWork(second);
        platform::MainLoop::runFor(0.3);
        second->ranDuringWait = second->ran;
        second->done = true;
    });
    spinUntilDone(*second);

    const bool a = first->done && first->ranDuringWait;
    const bool b = second->done && !second->ranDuringWait;
    std::printf("%s  an awaited wait lets queued main-thread work run while it waits\n", a ? "PASS" : "FAIL");
    std::printf("%s  control: the old nested run loop inside a main-queue block does NOT (this check can fail)\n",
                b ? "PASS" : "FAIL");
    std::printf("%s\n", a && b ? "RESTORE AWAIT SELFTEST PASSED" : "RESTORE AWAIT SELFTEST FAILED");
    std::fflush(stdout);
    return a && b ? 0 : 1;
}

} // namespace orv::RestoreAwaitSelfTest
