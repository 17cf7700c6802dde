// The process's end: queued work runs and lands, every thread of the
// process's own ends, and work given afterwards runs on the caller. Each
// check runs in a helper process, since the end cannot be undone.
#include <gtest/gtest.h>

#include <atomic>
#include <dirent.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>
#include <condition_variable>
#include <string>

#include "platform/fs/Fs.hpp"
#include "platform/fs/WriteBehind.hpp"
#include "platform/runloop/Ending.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/sampler/StackSampler.hpp"
#include "tests/support/TestEnv.hpp"

namespace {

int threadsOfThisProcessNow() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}

// A thread that has done its last work is gone from the kernel's list a
// moment later: polled for, with a generous bound.
int threadsOfThisProcess() {
    for (int i = 0; i < 3000 && threadsOfThisProcessNow() > 1; ++i) ::usleep(10'000);
    return threadsOfThisProcessNow();
}

ORV_TEST_HELPER(endingLandsQueuedWorkAndEndsEveryThread) {
    platform::MainLoop::adoptCurrentThread();
    const std::string file = platform::fs::home() + "/handed-on.txt";
    platform::SerialQueue firstQueue("test.end.first"), secondQueue("test.end.second");
    platform::SerialQueue* first = &firstQueue;
    platform::SerialQueue* second = &secondQueue;
    std::atomic<bool> open{false};
    // The first queue is held, so what follows it is still queued as the end begins.
    first->async([&] {
        while (!open) {
        }
    });
    first->async([&] { second->async([&] { (void)platform::fs::writeAtomic(file, "landed"); }); });
    std::atomic<bool> late{false};
    first->asyncAfter(3600, [&] { late = true; });
    std::atomic<int> pooled{0};
    platform::dispatchGlobal(platform::QoS::Utility, [&] { ++pooled; });
    std::atomic<int> written{0};
    platform::fs::WriteBehind::post([&] { ++written; });
    std::atomic<int> stops{0};
    platform::ending::atStop([&] { ++stops; });
    open = true;
    platform::ending::stopBackgroundWork();
    platform::ending::stopBackgroundWork(); // once only
    std::printf("file=%s pooled=%d written=%d stops=%d late=%d threads=%d\n",
                platform::fs::readFile(file).value_or("none").c_str(), pooled.load(), written.load(), stops.load(),
                int(late), threadsOfThisProcess());
    // After the end: each runs before the call that gave it returns.
    bool onQueue = false, ran = false;
    first->async([&] { onQueue = first->isCurrent(); });
    platform::dispatchGlobal(platform::QoS::Utility, [&] { ran = true; });
    platform::fs::WriteBehind::post([&] { ++written; });
    platform::ending::atStop([&] { ++stops; });
    std::printf("after: onQueue=%d global=%d written=%d stops=%d threads=%d\n", int(onQueue), int(ran),
                written.load(), stops.load(), threadsOfThisProcess());
    std::fflush(stdout);
    return 0;
}


// Threads of the process's own, each in a long wait as the end runs: every
// one is woken, finishes and is joined before the end returns.
ORV_TEST_HELPER(endingJoinsThreadsOfItsOwn) {
    platform::MainLoop::adoptCurrentThread();
    std::atomic<int> started{0}, finished{0};
    // A pause of real time.
    const bool pausing = platform::ending::startThread("test pause", [&] {
        ++started;
        (void)platform::ending::sleepUnlessStopping(3600);
        ++finished;
    });
    // A wait in poll.
    const bool polling = platform::ending::startThread("test poll", [&] {
        ++started;
        pollfd fd{platform::ending::stoppingFd(), POLLIN, 0};
        while (::poll(&fd, 1, -1) < 0) {
        }
        ++finished;
    });
    // A wait of its own, ended by its wake.
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool open = false;
    } gate;
    const bool gated = platform::ending::startThread(
        "test gate",
        [&] {
            ++started;
            std::unique_lock lk(gate.m);
            gate.cv.wait(lk, [&] { return gate.open; });
            ++finished;
        },
        [&] {
            std::lock_guard lk(gate.m);
            gate.open = true;
            gate.cv.notify_all();
        });
    // The sampler, asked for an hour: it stops and still writes what it took.
    const std::string report = platform::fs::home() + "/sample.txt";
    const bool sampling = platform::sampler::rememberCurrentThread() &&
                          platform::sampler::startSample(::getpid(), 3600, 5, report);
    for (int i = 0; i < 3000 && started < 3; ++i) ::usleep(10'000);
    platform::ending::stopBackgroundWork();
    std::printf("started=%d%d%d%d finished=%d report=%d stopping=%d\n", int(pausing), int(polling), int(gated),
                int(sampling), finished.load(), int(platform::fs::readFile(report).has_value()),
                int(platform::ending::stopping()));
    const bool late = platform::ending::startThread("test late", [] {});
    std::printf("late=%d threads=%d\n", int(late), threadsOfThisProcess());
    std::fflush(stdout);
    return 0;
}

} // namespace

TEST(ProcessEnd, QueuedWorkLandsEveryThreadEndsAndLaterWorkRunsOnTheCaller) {
    const auto run = orvtest::runHelper("endingLandsQueuedWorkAndEndsEveryThread");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("file=landed pooled=1 written=1 stops=1 late=0 threads=1\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("after: onQueue=1 global=1 written=2 stops=2 threads=1\n"), std::string::npos) << run.out;
}

TEST(ProcessEnd, ThreadsOfItsOwnStillWaitingAreWokenAndJoinedBeforeTheEndReturns) {
    const auto run = orvtest::runHelper("endingJoinsThreadsOfItsOwn");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("started=1111 finished=3 report=1 stopping=1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("late=0 threads=1\n"), std::string::npos) << run.out;
}
