// Giving freed memory back from several threads at once, as windows closing
// together do from the global queues, the first time in a process.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/host/Processes.hpp"
#include "tests/support/TestEnv.hpp"

namespace {

ORV_TEST_HELPER(trimsFromEightThreadsAtOnce) {
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            while (!go) {
            }
            platform::host::relieveMemoryPressure();
        });
    go = true;
    for (auto& t : threads) t.join();
    return 0;
}

} // namespace

TEST(MemoryTrim, TheFirstTrimsOfAProcessFromManyThreadsAtOnceEndCleanly) {
    // Each run is a fresh process, whose allocator no trim has set up yet.
    for (int run = 0; run < 10; ++run) {
        const auto r = orvtest::runHelper("trimsFromEightThreadsAtOnce");
        ASSERT_EQ(r.exitCode, 0) << "run " << run << ": " << r.out;
    }
}
