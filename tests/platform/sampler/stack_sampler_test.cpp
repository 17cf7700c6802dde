#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/sampler/HostLoad.hpp"
#include "platform/sampler/StackSampler.hpp"
#include "tests/support/Patience.hpp"

using namespace platform;

// Exported (the test executable links with -rdynamic) so the loader can name
// them; noinline so they keep frames of their own. The flag is read with the
// compiler's own atomic load, never a library call, so the spinning function
// stays the innermost frame however little the tests are optimised.
std::atomic<bool> samplerTestSpinning{false};

__attribute__((noinline)) void samplerTestSpinUntil(const bool& stop) {
    samplerTestSpinning.store(true);
    while (!__atomic_load_n(&stop, __ATOMIC_ACQUIRE)) {
        asm volatile("" ::: "memory");
    }
}

void setSpinFlag(bool& flag) { __atomic_store_n(&flag, true, __ATOMIC_RELEASE); }

__attribute__((noinline)) void samplerTestBlockInRead(int fd) {
    char c;
    while (::read(fd, &c, 1) < 0 && errno == EINTR) {
    }
}

namespace {

// Internal: the loader cannot name it, only the executable's symbol table.
__attribute__((noinline)) int samplerTestInternal(int x) {
    asm volatile("" ::: "memory");
    return x * 3 + 1;
}

// Runs `photograph` on a helper thread while the calling (remembered) thread
// is kept busy by `busy`; the helper ends the busy spell when done.
template <typename Busy>
std::vector<std::vector<std::string>> photographWhile(Busy busy, int shots, bool& stop) {
    std::vector<std::vector<std::string>> named;
    samplerTestSpinning = false;
    std::thread watcher([&] {
        // A photograph taken before the busy spell starts would show the
        // thread still starting this watcher.
        while (!samplerTestSpinning.load()) std::this_thread::yield();
        for (int i = 0; i < shots; ++i) {
            uint64_t buf[64];
            const int n = sampler::capture(buf, 64, 1.0);
            std::vector<uint64_t> addrs(buf, buf + n);
            named.push_back(sampler::symbolize("", 0, addrs));
        }
        setSpinFlag(stop);
    });
    busy();
    watcher.join();
    return named;
}

bool mentions(const std::vector<std::string>& lines, const std::string& word) {
    for (const auto& l : lines)
        if (l.find(word) != std::string::npos) return true;
    return false;
}

} // namespace

TEST(StackSampler, NamesTheFunctionABusyThreadIsIn) {
    ASSERT_TRUE(sampler::rememberCurrentThread());
    EXPECT_TRUE(sampler::isRememberedThread());
    bool stop = false;
    auto shots = photographWhile([&] { samplerTestSpinUntil(stop); }, 3, stop);
    ASSERT_EQ(shots.size(), 3u);
    for (const auto& lines : shots) {
        ASSERT_FALSE(lines.empty());
        // Innermost first: the spinning function itself, then its callers.
        EXPECT_NE(lines[0].find("samplerTestSpinUntil"), std::string::npos) << lines[0];
        EXPECT_TRUE(mentions(lines, "StackSampler_NamesTheFunctionABusyThreadIsIn_Test::TestBody()"));
        EXPECT_NE(lines[0].find("(in "), std::string::npos);
    }
}

TEST(StackSampler, PhotographsAThreadBlockedInASystemCall) {
    ASSERT_TRUE(sampler::rememberCurrentThread());
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<std::vector<std::string>> shots;
    std::thread watcher([&] {
        // A photograph taken before the main thread reaches read() is still a
        // valid one; the photographs go on until one shows it there (a loaded
        // machine may take long to get it there), and only the last is checked.
        for (orvtest::Patience patience;
             shots.size() < 20 || (!mentions(shots.back(), "samplerTestBlockInRead") && patience.left());) {
            uint64_t buf[64];
            const int n = sampler::capture(buf, 64, 1.0);
            shots.push_back(sampler::symbolize("", 0, std::vector<uint64_t>(buf, buf + n)));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        char c = 'x';
        ASSERT_EQ(::write(fds[1], &c, 1), 1); // the read restarts after each photograph
    });
    samplerTestBlockInRead(fds[0]);
    watcher.join();
    ::close(fds[0]);
    ::close(fds[1]);
    ASSERT_GE(shots.size(), 20u);
    EXPECT_TRUE(mentions(shots.back(), "samplerTestBlockInRead"));
}

TEST(StackSampler, GivesNothingWhenTheSignalIsBlockedAndRecovers) {
    ASSERT_TRUE(sampler::rememberCurrentThread());
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    int n = -1;
    std::thread([&] {
        uint64_t buf[8];
        n = sampler::capture(buf, 8, 0.02);
    }).join();
    EXPECT_EQ(n, 0);
    pthread_sigmask(SIG_SETMASK, &old, nullptr); // the late signal is dropped by its handler
    bool stop = false;
    auto shots = photographWhile([&] { samplerTestSpinUntil(stop); }, 1, stop);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_TRUE(mentions(shots[0], "samplerTestSpinUntil"));
}

TEST(StackSampler, NothingWithoutARememberedThreadOrRoom) {
    uint64_t buf[4];
    EXPECT_EQ(sampler::capture(buf, 0), 0);
    EXPECT_EQ(sampler::capture(nullptr, 4), 0);
    if (!sampler::threadRemembered()) {
        EXPECT_EQ(sampler::capture(buf, 4), 0);
    }
}

TEST(StackSampler, LookupAndDemangle) {
    const auto sym = sampler::lookup(reinterpret_cast<uint64_t>(&samplerTestBlockInRead) + 1);
    ASSERT_TRUE(sym);
    EXPECT_EQ(sym->image, host::executablePath()); // the real path, not argv[0]
    EXPECT_EQ(sampler::demangle(sym->name), "samplerTestBlockInRead(int)");
    EXPECT_EQ(sym->imageBase, sampler::imageBaseOf(reinterpret_cast<void*>(&samplerTestBlockInRead)));
    EXPECT_EQ(sampler::demangle("main"), "main");
    EXPECT_EQ(sampler::demangle("_Znot a symbol"), "_Znot a symbol");
    const auto lines = sampler::symbolize("", 0, {reinterpret_cast<uint64_t>(&samplerTestBlockInRead) + 4});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "samplerTestBlockInRead(int) (in " + fs::baseName(sym->image) + ") + 4");
    EXPECT_EQ(sampler::symbolize("", 0, {0x10}), std::vector<std::string>{"0x10"});
}

TEST(StackSampler, UnexportedFunctionsAreNamedFromTheExecutable) {
    const auto internal = reinterpret_cast<uint64_t>(&samplerTestInternal);
    const auto exported = reinterpret_cast<uint64_t>(&samplerTestBlockInRead);
    const auto sym = sampler::lookup(internal + 1);
    ASSERT_TRUE(sym);
    EXPECT_EQ(sampler::demangle(sym->name), "(anonymous namespace)::samplerTestInternal(int)");
    EXPECT_EQ(sym->symbolAddress, internal);
    // One pass names a mix of both kinds, in the order asked.
    const std::string in = " (in " + fs::baseName(sym->image) + ") + ";
    EXPECT_EQ(sampler::symbolize("", 0, {internal + 2, exported + 4, 0x10, internal + 1}),
              (std::vector<std::string>{"(anonymous namespace)::samplerTestInternal(int)" + in + "2",
                                        "samplerTestBlockInRead(int)" + in + "4", "0x10",
                                        "(anonymous namespace)::samplerTestInternal(int)" + in + "1"}));
}

TEST(StackSampler, SampleToolStandInWritesItsFile) {
    ASSERT_TRUE(sampler::rememberCurrentThread());
    const std::string path = fs::tempDir() + "sample-out/stall-x.txt";
    EXPECT_FALSE(sampler::startSample(::getpid() + 1, 0.05, 1, path));
    bool stop = false;
    std::atomic<bool> started{false};
    samplerTestSpinning = false;
    std::thread releaser([&] {
        // Sampling starts once the main thread spins, so every sample can see it.
        while (!samplerTestSpinning.load()) std::this_thread::yield();
        started = sampler::startSample(::getpid(), 0.05, 1, path);
        if (started) sampler::waitForSamples();
        setSpinFlag(stop);
    });
    samplerTestSpinUntil(stop);
    releaser.join();
    ASSERT_TRUE(started);
    const auto text = fs::readFile(path);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Sampling process " + std::to_string(::getpid())), std::string::npos);
    EXPECT_NE(text->find("samplerTestSpinUntil"), std::string::npos) << *text;
}

TEST(HostLoad, ReadsTicksLoadAndTracer) {
    const auto ticks = sampler::cpuTicks();
    ASSERT_TRUE(ticks);
    EXPECT_EQ(ticks->size() % 4, 0u);
    EXPECT_GE(static_cast<int>(ticks->size() / 4), 1);
    EXPECT_GE(sampler::activeProcessorCount(), 1);
    EXPECT_TRUE(sampler::loadAverage1());
    EXPECT_FALSE(sampler::debuggerAttached());
}
