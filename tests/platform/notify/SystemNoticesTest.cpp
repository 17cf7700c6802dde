#include <gtest/gtest.h>

#include "platform/defaults/Defaults.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/support/TestEnv.hpp"

using namespace platform;

TEST(SystemNotices, DefaultsWritesAndClockMovesReachTheCentres) {
    orvtest::VirtualTime vt;
    std::vector<std::string> seen;
    auto note = [&](const Notification& n) { seen.push_back(n.name); };
    auto a = NotificationCenter::defaultCenter().addObserver(notices::userDefaultsDidChange, Delivery::PostingThread, note);
    auto b = NotificationCenter::defaultCenter().addObserver(notices::systemClockDidChange, Delivery::PostingThread, note);
    auto c = NotificationCenter::workspace().addObserver(notices::didWake, Delivery::PostingThread, note);
    Defaults::standard().set("someKey", Value(int64_t(3)));
    Clock::jumpWall(3600);
    Clock::sleepMachine(60);
    EXPECT_EQ(seen, (std::vector<std::string>{notices::userDefaultsDidChange, notices::systemClockDidChange,
                                              notices::didWake}));
    for (auto t : {a, b}) NotificationCenter::defaultCenter().removeObserver(t);
    NotificationCenter::workspace().removeObserver(c);
}
