// Giving freed memory back from several threads at once, as windows closing
// together do from the global queues, the first time in a process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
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

// Constants read from the executable's file: a window of pages of their own
// in the middle, which no other read maps in around itself.
constexpr size_t kWindow = 64 * 1024;
constexpr std::array<uint8_t, 3 * kWindow> makeConstants() {
    std::array<uint8_t, 3 * kWindow> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(i * 7 + 1);
    return out;
}
alignas(kWindow) const std::array<uint8_t, 3 * kWindow> kConstants = makeConstants();

int doubledAfterRelease(int x) { return 2 * x; }
int tripledAfterRelease(int x) { return 3 * x; }
// Pointers the loader relocated: their pages are the process's own.
int (*const kRelocated[])(int) = {&doubledAfterRelease, &tripledAfterRelease};

// Whether the page holding `p` is in the process's page table.
bool resident(const volatile void* p) {
    const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    uint64_t entry = 0;
    const auto page = uintptr_t(p) / uintptr_t(::sysconf(_SC_PAGESIZE));
    const bool read = ::pread(fd, &entry, sizeof entry, off_t(page * sizeof entry)) == ssize_t(sizeof entry);
    ::close(fd);
    return read && (entry >> 63) != 0;
}

} // namespace

TEST(MemoryTrim, CodePagesGoFromTheResidentSetAndComeBackWhenRead) {
    const volatile uint8_t* constants = kConstants.data() + kWindow + kWindow / 2;
    const uint8_t expected = uint8_t((kWindow + kWindow / 2) * 7 + 1);
    ASSERT_EQ(*constants, expected);
    ASSERT_TRUE(resident(constants));
    platform::host::releaseCodePages();
    EXPECT_FALSE(resident(constants)) << "the executable's constants stayed in the resident set";
    EXPECT_EQ(*constants, expected) << "read again from the file";
    EXPECT_TRUE(resident(constants));
    // A changed page would come back as the file has it: unrelocated.
    int (*const volatile* relocated)(int) = kRelocated;
    EXPECT_EQ(relocated[0](5), 10);
    EXPECT_EQ(relocated[1](5), 15);
}

TEST(MemoryTrim, TheFirstTrimsOfAProcessFromManyThreadsAtOnceEndCleanly) {
    // Each run is a fresh process, whose allocator no trim has set up yet.
    for (int run = 0; run < 10; ++run) {
        const auto r = orvtest::runHelper("trimsFromEightThreadsAtOnce");
        ASSERT_EQ(r.exitCode, 0) << "run " << run << ": " << r.out;
    }
}
