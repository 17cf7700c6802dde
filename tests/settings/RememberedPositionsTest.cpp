#include <gtest/gtest.h>

#include "Orvelline/restore/BarPositions.hpp"
#include "Orvelline/settings/panes/RememberedPositions.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/support/TestEnv.hpp"

namespace {

namespace Remembered = orv::RememberedPositions;

// Counting opens every app's preferences: it lands later on the main thread,
// and only a count that differs from the last asks the pane again.
TEST(RememberedPositions, ACountLandsFromOffTheMainThreadAndOnlyADifferentOneAsksAgain) {
    orvtest::VirtualTime time;
    Remembered::resetForTests();
    (void)platform::ws::WindowServer::shared().state(); // the simulated Mac's apps and their preferences
    int asked = 0;
    const auto ask = [&] { ++asked; };
    EXPECT_FALSE(Remembered::last(ask)) << "nothing was counted yet";
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(asked, 1);
    const auto first = Remembered::last(ask);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->positions, int(orv::BarPositions::readAll().size()));
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(asked, 1) << "the same count asked again";

    platform::defaults::DomainFile::at(platform::defaults::domainPath("com.example.counted", platform::defaults::Host::Any))
        ->write({{"NSStatusItem Preferred Position Item-0", platform::Value(512.0)}});
    (void)Remembered::last(ask);
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(asked, 2);
    const auto second = Remembered::last(ask);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->positions, first->positions + 1);
    EXPECT_EQ(second->apps, first->apps + 1);
    ASSERT_TRUE(orvtest::settleOffMainWork());
    Remembered::resetForTests();
}

} // namespace
