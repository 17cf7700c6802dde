#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/runloop/Task.hpp"
#include "tests/support/TestEnv.hpp"

using namespace platform;

TEST(RunLoop, VirtualTimeFiresInDueOrderWithFifoTies) {
    orvtest::VirtualTime vt;
    std::vector<std::string> order;
    MainLoop::postAfter(2.0, [&] { order.push_back("b2"); });
    MainLoop::postAfter(1.0, [&] { order.push_back("a1"); });
    MainLoop::schedule(1.0, false, [&] { order.push_back("t1"); });
    MainLoop::post([&] { order.push_back("now"); });
    Clock::advance(0.5);
    EXPECT_EQ(order, (std::vector<std::string>{"now"}));
    Clock::advance(2.0);
    EXPECT_EQ(order, (std::vector<std::string>{"now", "a1", "t1", "b2"}));
    EXPECT_EQ(MainLoop::pendingCount(), 0u);
}

TEST(RunLoop, RepeatingTimerAndCancel) {
    orvtest::VirtualTime vt;
    int fires = 0;
    TimerId t = MainLoop::repeating(0.5, [&] { ++fires; });
    Clock::advance(2.1);
    EXPECT_EQ(fires, 4);
    MainLoop::cancel(t);
    Clock::advance(5);
    EXPECT_EQ(fires, 4);
}

TEST(RunLoop, NestedTurnInsideBlockSkipsQueuedBlocksButFiresTimers) {
    orvtest::VirtualTime vt;
    bool queuedRan = false, timerFired = false, queuedRanDuringNested = true;
    MainLoop::post([&] {
        MainLoop::post([&] { queuedRan = true; });
        MainLoop::schedule(0.1, false, [&] { timerFired = true; });
        MainLoop::runFor(0.3);
        queuedRanDuringNested = queuedRan;
    });
    Clock::advance(1);
    EXPECT_FALSE(queuedRanDuringNested);
    EXPECT_TRUE(timerFired);
    EXPECT_TRUE(queuedRan);
}

// What a turn performs is no main-queue block either: a menu it opens (a
// nested turn) leaves the queue running, in any mode.
TEST(RunLoop, APerformedBlocksNestedTurnRunsQueuedBlocks) {
    orvtest::VirtualTime vt;
    bool ranDuringNested = false;
    MainLoop::post([&] {
        MainLoop::performOnTurn([&] {
            bool queued = false;
            MainLoop::post([&] { queued = true; });
            MainLoop::enterTracking();
            MainLoop::runFor(0.3);
            MainLoop::leaveTracking();
            ranDuringNested = queued;
        });
    });
    Clock::advance(1);
    EXPECT_TRUE(ranDuringNested);
}

// Input is handled in order with the main queue but is no block of it: a
// loop its handler turns (a menu opened by a click) runs the blocks queued
// meanwhile, while the next input waits for the handler to return.
TEST(RunLoop, AnInputHandlersNestedTurnRunsQueuedBlocksButNoFurtherInput) {
    orvtest::VirtualTime vt;
    std::vector<std::string> order;
    MainLoop::post([&] { order.push_back("block before"); });
    MainLoop::deliverInput([&] {
        order.push_back("click");
        MainLoop::post([&] { order.push_back("block queued in the click"); });
        MainLoop::deliverInput([&] { order.push_back("second click"); });
        MainLoop::runFor(0.3);
        order.push_back("click handled");
    });
    MainLoop::post([&] { order.push_back("block after"); });
    Clock::advance(1);
    EXPECT_EQ(order, (std::vector<std::string>{"block before", "click", "block after", "block queued in the click",
                                               "click handled", "second click"}));
}

// Input that comes while a main-queue block runs a nested turn waits for it.
TEST(RunLoop, InputWaitsForAMainQueueBlockThatTurnsTheLoop) {
    orvtest::VirtualTime vt;
    std::vector<std::string> order;
    MainLoop::post([&] {
        MainLoop::deliverInput([&] { order.push_back("click"); });
        MainLoop::runFor(0.3);
        order.push_back("block done");
    });
    Clock::advance(1);
    EXPECT_EQ(order, (std::vector<std::string>{"block done", "click"}));
}

// A wake from another thread ends the runOnce under way, before its
// deadline and with nothing run; without one it waits to the deadline.
TEST(RunLoop, AWakeFromAnotherThreadEndsRunOnce) {
    {
        std::atomic<bool> returned{false};
        std::thread waker([&] {
            while (!returned) { // until the main thread has come back
                MainLoop::wake();
                std::this_thread::yield();
            }
        });
        const double start = Clock::uptime();
        MainLoop::runOnce(start + 3600);
        returned = true;
        waker.join();
        EXPECT_LT(Clock::uptime() - start, 3600);
    }
    orvtest::VirtualTime vt; // forgets a wake the waker left behind
    const double before = Clock::uptime();
    MainLoop::runOnce(before + 0.5);
    EXPECT_NEAR(Clock::uptime() - before, 0.5, 1e-9);
}

// Idle is where a posted block would run at once: the loop's own wait, not
// a nested turn inside a main-queue block (which runs no queued blocks), nor
// the main thread at work.
TEST(RunLoop, TheMainThreadWaitsIdleOnlyWhereAPostedBlockWouldRun) {
    std::atomic<bool> stop{false}, inBlock{false}, idleInBlock{false};
    std::atomic<int> idleSeen{0};
    bool idleFromMain = true;
    std::thread watcher([&] {
        while (!stop) {
            const bool idle = MainLoop::waitsIdle();
            if (inBlock && idle) idleInBlock = true;
            if (idle) ++idleSeen;
            std::this_thread::yield();
        }
    });
    MainLoop::post([&] { idleFromMain = MainLoop::waitsIdle(); });
    const double deadline = Clock::uptime() + 60;
    while (idleSeen == 0 && Clock::uptime() < deadline) MainLoop::runFor(0.01);
    EXPECT_GT(idleSeen, 0) << "the outer loop's wait is idle";
    EXPECT_FALSE(idleFromMain);
    bool done = false;
    MainLoop::post([&] {
        inBlock = true;
        MainLoop::runFor(0.2); // waits, but a posted block would not run
        inBlock = false;
        done = true;
    });
    while (!done && Clock::uptime() < deadline) MainLoop::runFor(0.01);
    stop = true;
    watcher.join();
    EXPECT_TRUE(done);
    EXPECT_FALSE(idleInBlock);
    orvtest::VirtualTime vt;
    EXPECT_FALSE(MainLoop::waitsIdle()); // virtual time moves only when the test turns it
}

TEST(RunLoop, RepeatingTimerIsNotReenteredByItsOwnNestedLoop) {
    orvtest::VirtualTime vt;
    int depth = 0, maxDepth = 0, fires = 0;
    MainLoop::repeating(0.1, [&] {
        ++fires;
        maxDepth = std::max(maxDepth, ++depth);
        if (fires == 1) MainLoop::runFor(0.5);
        --depth;
    });
    Clock::advance(1.0);
    EXPECT_EQ(maxDepth, 1);
    EXPECT_GE(fires, 2);
}

TEST(RunLoop, TrackingModeHoldsDefaultModeTimers) {
    orvtest::VirtualTime vt;
    int common = 0, deflt = 0;
    MainLoop::schedule(1, false, [&] { ++common; }, TimerModes::Common);
    MainLoop::schedule(1, false, [&] { ++deflt; });
    MainLoop::enterTracking();
    Clock::advance(2);
    EXPECT_EQ(common, 1);
    EXPECT_EQ(deflt, 0);
    MainLoop::leaveTracking();
    Clock::advance(0.01);
    EXPECT_EQ(deflt, 1);
}

// A wall-deadline timer follows the same modes: a clock on the bar asks for
// the common modes so it keeps ticking under a modal dialog.
TEST(RunLoop, TrackingModeHoldsDefaultModeWallTimersAndRunsCommonOnes) {
    orvtest::VirtualTime vt;
    int common = 0, deflt = 0;
    const double w = Clock::wall();
    MainLoop::scheduleAtWall(w + 1, 0, [&] { ++common; }, TimerModes::Common);
    MainLoop::scheduleAtWall(w + 1, 0, [&] { ++deflt; });
    MainLoop::enterTracking();
    Clock::advance(2);
    EXPECT_EQ(common, 1);
    EXPECT_EQ(deflt, 0);
    MainLoop::leaveTracking();
    Clock::advance(0.01);
    EXPECT_EQ(deflt, 1);
}

TEST(RunLoop, QueueDelayedWorkRunsOnVirtualTime) {
    orvtest::VirtualTime vt;
    SerialQueue q("com.example.test");
    std::atomic<int> ran{0};
    q.asyncAfter(5, [&] { ran = 1; });
    Clock::advance(4.9);
    q.sync([] {});
    EXPECT_EQ(ran.load(), 0);
    Clock::advance(0.2);
    EXPECT_EQ(ran.load(), 1);
}

// Waits that come from outside may be anything: past about 31 years they
// saturate (never a wait of zero, never undefined), none or NaN is none.
TEST(RunLoop, AnyWaitSaturatesRatherThanOverflowing) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        bool ranWithinADay;
    } cases[] = {{1e300, false}, {inf, false}, {1e12, false}, {9.3e9, false}, {60, true},
                 {-5, true}, {-inf, true}, {std::numeric_limits<double>::quiet_NaN(), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        orvtest::VirtualTime vt;
        SerialQueue q("com.example.test.saturate");
        std::atomic<int> queued{0};
        int posted = 0, timed = 0;
        const TimerId a = q.asyncAfter(c.seconds, [&] { queued = 1; });
        const TimerId b = MainLoop::postAfter(c.seconds, [&] { posted = 1; });
        const TimerId t = MainLoop::schedule(c.seconds, false, [&] { timed = 1; });
        Clock::advance(0.001);
        q.sync([] {});
        EXPECT_EQ(queued.load(), c.seconds < 0 || c.seconds != c.seconds ? 1 : 0);
        Clock::advance(86'400);
        q.sync([] {});
        EXPECT_EQ(queued.load(), c.ranWithinADay ? 1 : 0);
        EXPECT_EQ(posted, c.ranWithinADay ? 1 : 0);
        EXPECT_EQ(timed, c.ranWithinADay ? 1 : 0);
        for (const TimerId id : {a, b, t}) MainLoop::cancel(id);
    }
}

TEST(RunLoop, SerialQueueKeepsOrderAndSyncWaits) {
    SerialQueue q("com.example.order");
    std::vector<int> seen;
    for (int i = 0; i < 100; ++i) q.async([&, i] { seen.push_back(i); });
    q.sync([] {});
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(seen[size_t(i)], i);
    }
}

TEST(RunLoop, SyncOntoOwnQueueAborts) {
    EXPECT_DEATH(
        {
            SerialQueue q("com.example.self");
            q.sync([&] { q.sync([] {}); });
        },
        "sync onto the current queue");
}

TEST(RunLoop, AwaitedSleepLetsEarlierBlocksRunAndReportsCancellation) {
    orvtest::VirtualTime vt;
    std::vector<std::string> log;
    auto body = [&]() -> Task {
        MainLoop::post([&] { log.push_back("queued"); });
        auto r = co_await platform::sleep(0.3);
        log.push_back(r == SleepResult::Elapsed ? "elapsed" : "cancelled");
        r = co_await platform::sleep(10);
        log.push_back(r == SleepResult::Elapsed ? "elapsed" : "cancelled");
    };
    Task t = body();
    Clock::advance(0.4);
    EXPECT_EQ(log, (std::vector<std::string>{"queued", "elapsed"}));
    t.cancel();
    Clock::advance(0.01);
    EXPECT_EQ(log, (std::vector<std::string>{"queued", "elapsed", "cancelled"}));
    EXPECT_TRUE(t.isDone());
}

TEST(RunLoop, LiveStopEndsRun) {
    bool early = false, late = false;
    MainLoop::post([&] { early = true; });
    MainLoop::postAfter(0.01, [] { MainLoop::stop(); });
    MainLoop::postAfter(60, [&] { late = true; });
    MainLoop::run();
    EXPECT_TRUE(early);
    EXPECT_FALSE(late);
}

TEST(RunLoop, SyncOnAnIdleQueueRunsOnTheCallerStillInTurn) {
    SerialQueue q("com.example.inline");
    std::thread::id ranOn;
    bool current = false;
    q.sync([&] {
        ranOn = std::this_thread::get_id();
        current = q.isCurrent();
    });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(current);
    EXPECT_FALSE(q.isCurrent());

    // Work queued from another thread while such a block runs waits for it.
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> order;
    q.sync([&] {
        std::thread([&] {
            q.async([&] {
                std::lock_guard lk(m);
                order.push_back("queued");
                cv.notify_all();
            });
        }).join();
        std::unique_lock lk(m);
        // Long enough for a wrongly woken worker to have run it.
        cv.wait_for(lk, std::chrono::milliseconds(200), [&] { return !order.empty(); });
        order.push_back("sync");
    });
    q.sync([] {});
    EXPECT_EQ(order, (std::vector<std::string>{"sync", "queued"}));
}

// One turn comes back after the first piece of work, or at its deadline when
// there is none: a waiter sees what arrived at once instead of a full slice later.
TEST(RunLoop, RunOnceReturnsAfterOneBlockOrAtTheDeadline) {
    orvtest::VirtualTime vt;
    std::vector<int> ran;
    MainLoop::post([&] { ran.push_back(1); });
    MainLoop::post([&] { ran.push_back(2); });
    const double start = Clock::uptime();
    MainLoop::runOnce(start + 10);
    EXPECT_EQ(ran, std::vector<int>{1});
    EXPECT_EQ(Clock::uptime(), start);
    MainLoop::runOnce(start + 10);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    MainLoop::postAfter(0.3, [&] { ran.push_back(3); });
    MainLoop::runOnce(start + 10);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_NEAR(Clock::uptime() - start, 0.3, 1e-9);
    MainLoop::runOnce(start + 0.5);
    EXPECT_NEAR(Clock::uptime() - start, 0.5, 1e-9);
}

// A request to end the process, from another thread, ends a nested turn at
// once; the outermost turn goes on and runs the blocks queued behind it, and
// later nested turns return without waiting.
TEST(RunLoop, AnExitRequestEndsNestedTurnsButNotTheOutermost) {
    orvtest::VirtualTime vt;
    const double start = Clock::uptime();
    std::vector<std::string> order;
    MainLoop::post([&] {
        MainLoop::post([&] {
            const double before = Clock::uptime();
            MainLoop::runFor(30);
            order.push_back(Clock::uptime() == before ? "later nested turn returned at once" : "later turn waited");
        });
        MainLoop::schedule(1.0, false, [] { std::thread(MainLoop::requestExit).join(); }, TimerModes::Common);
        MainLoop::runFor(3600);
        order.push_back("nested turn ended after " + std::to_string(int(Clock::uptime() - start)) + " s");
    });
    Clock::advance(7200);
    EXPECT_EQ(order, (std::vector<std::string>{"nested turn ended after 1 s", "later nested turn returned at once"}));
    EXPECT_TRUE(MainLoop::exitRequested());
}

// A block may own something that cancels a timer as it is destroyed (a view
// holding its tick): dropping the block, whether it ran, fired or was
// cancelled, must not happen while the loop holds its own lock.
TEST(RunLoop, ABlockWhoseTeardownCancelsATimerIsDroppedOutsideTheLoopsLock) {
    orvtest::VirtualTime vt;
    struct CancelsOnTeardown {
        TimerId tick;
        ~CancelsOnTeardown() { MainLoop::cancel(tick); }
    };
    const auto owner = [] {
        return std::make_shared<CancelsOnTeardown>(
            CancelsOnTeardown{MainLoop::schedule(60.0, true, [] {})});
    };
    int ran = 0;
    MainLoop::post([o = owner(), &ran] { ++ran; });                       // a posted block
    MainLoop::schedule(1.0, false, [o = owner(), &ran] { ++ran; });       // a one-shot timer
    const auto cancelled = MainLoop::schedule(5.0, false, [o = owner()] {}); // cancelled before it fires
    Clock::advance(2.0);
    MainLoop::cancel(cancelled);
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(MainLoop::pendingCount(), 0u) << "every owner's tick was cancelled as its block went";
}
