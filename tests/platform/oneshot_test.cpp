// The one-event signal: a wait sees a signal given before or during it, a
// value crosses threads, and a waiter that gave up leaves the signaller safe.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "platform/runloop/OneShot.hpp"

TEST(OneShot, AWaitSeesTheSignalWhetherItCameBeforeOrDuring) {
    platform::OneShot early;
    EXPECT_FALSE(early.waitFor(0));
    early.signal();
    EXPECT_TRUE(early.waitFor(0));
    EXPECT_TRUE(early.waitFor(-1)) << "a signalled event never blocks again";

    auto during = std::make_shared<platform::OneShot>();
    std::thread t([during] { during->signal(); });
    EXPECT_TRUE(during->waitFor(-1));
    t.join();
}

TEST(OneShot, AValueCrossesThreadsAndAWaiterMayGiveUpFirst) {
    platform::OneShotValue<std::string> none;
    EXPECT_EQ(none.waitFor(0), std::nullopt);

    auto answer = std::make_shared<platform::OneShotValue<std::string>>();
    std::thread t([answer] { answer->signal("walked"); });
    EXPECT_EQ(answer->waitFor(600), "walked");
    t.join();

    // The waiter gives up and drops its share; the late signal still lands safely.
    auto late = std::make_shared<platform::OneShotValue<int>>();
    EXPECT_EQ(late->waitFor(0), std::nullopt);
    std::thread u([late] { late->signal(7); });
    late.reset();
    u.join();
}
