// The machine readings the metrics item, its panel and the rules share.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "Orvelline/readouts/MetricsSampler.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/wifi/Network.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
using Ticks = MetricsSampler::Ticks;

TEST(MetricsSampler, CpuPercentOfTheTicksBetweenTwoReadings) {
    struct Case {
        Ticks prev, curr;
        std::optional<double> percent;
    } cases[] = {
        {{100, 1000}, {160, 1100}, 60.0},
        {{0, 0}, {0, 50}, 0.0},
        {{100, 1000}, {100, 1000}, std::nullopt}, // no time passed: never 0%
        {{100, 1000}, {150, 900}, std::nullopt},  // the total went back
        {{100, 1000}, {50, 1100}, std::nullopt},  // a wrapped busy counter costs one reading
    };
    for (const auto& c : cases)
        EXPECT_EQ(MetricsSampler::cpuPercent(c.prev, c.curr), c.percent) << c.curr.busy << "/" << c.curr.total;
}

TEST(MetricsSampler, LiveReadingsOfThisMachine) {
    MetricsSampler::resetForTests();
    ASSERT_TRUE(MetricsSampler::cpuTicks());
    EXPECT_EQ(MetricsSampler::cpu(), std::nullopt) << "the first call has nothing to compare with";
    MetricsSampler::resetForTests();

    const auto memory = MetricsSampler::memoryPercent();
    ASSERT_TRUE(memory);
    EXPECT_GE(*memory, 1.0);
    EXPECT_LE(*memory, 100.0);
    const auto disk = MetricsSampler::diskPercent("/");
    ASSERT_TRUE(disk);
    EXPECT_GE(*disk, 0.0);
    EXPECT_LE(*disk, 100.0);
    EXPECT_EQ(MetricsSampler::diskPercent("/definitely/not/a/volume"), std::nullopt);
}

// The baselines are plain values kept on the main thread: a caller off it
// stops the process rather than race the item, the rules and the self test.
ORV_TEST_HELPER(metricsBaselinesFromAThread) {
    const bool onMain = std::getenv("ON_MAIN") != nullptr;
    auto call = [] {
        (void)MetricsSampler::cpu();
        (void)MetricsSampler::netRates();
    };
    if (onMain) call();
    else std::thread(call).join();
    return 0;
}

TEST(MetricsSampler, TheBaselinesAreMovedOnTheMainThreadOnly) {
    EXPECT_EQ(orvtest::runHelper("metricsBaselinesFromAThread", {"ON_MAIN=1"}).exitCode, 0);
    EXPECT_EQ(orvtest::runHelper("metricsBaselinesFromAThread").exitCode, -1) << "aborted";
}

// ---- The network, from the simulated Mac's interface table on virtual time ----

namespace {

namespace network = platform::network;

struct NetworkSampler : ::testing::Test {
    orvtest::VirtualTime vt;
    void SetUp() override { MetricsSampler::resetForTests(); }
    void TearDown() override { MetricsSampler::resetForTests(); }
};

TEST_F(NetworkSampler, CountersSumEveryInterfaceButTheLoopbacksFromThe64BitRecord) {
    ASSERT_TRUE(network::setRate("en0", 0, 0));
    ASSERT_TRUE(network::setCounters("en0", 1000, 10));
    ASSERT_TRUE(network::setInterface("en5", "Ethernet", "USB 10/100/1000 LAN"));
    ASSERT_TRUE(network::setCounters("en5", 4'294'967'000, 20));
    ASSERT_TRUE(network::setCounters("lo0", 777'777, 777'777));
    ASSERT_TRUE(network::setInterface("lo1", "Loopback"));
    ASSERT_TRUE(network::setCounters("lo1", 5, 5));
    auto sum = MetricsSampler::netCounters();
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->rx, uint64_t(4'294'968'000)) << "summed in 64 bits";
    EXPECT_EQ(sum->tx, 30u);

    ASSERT_TRUE(network::setRate("en5", 100, 0));
    platform::Clock::advance(3);
    sum = MetricsSampler::netCounters();
    EXPECT_EQ(sum->rx, uint64_t(4'294'968'300)) << "the 32-bit link counter wrapped, the 64-bit record did not";
    EXPECT_FALSE(network::setRate("en9", 1, 1)) << network::lastProblem();
    EXPECT_FALSE(network::setCounters("en0", uint64_t(1) << 32, 0)) << "wider than the link counter";
}

TEST_F(NetworkSampler, RatesNeedABaselineATenthOfASecondAndCountersThatGrew) {
    ASSERT_TRUE(network::setRate("en0", 85'000, 4'000));
    EXPECT_FALSE(MetricsSampler::netRates()) << "the first call is the baseline";
    platform::Clock::advance(0.05);
    EXPECT_FALSE(MetricsSampler::netRates()) << "within 0.1 s";
    platform::Clock::advance(2);
    auto r = MetricsSampler::netRates();
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->down, 85'000, 1);
    EXPECT_NEAR(r->up, 4'000, 1);

    // A 10 Gb/s link moves more than 4 GiB in one five-second sample.
    ASSERT_TRUE(network::setRate("en0", 900'000'000, 5));
    (void)MetricsSampler::netRates();
    platform::Clock::advance(5);
    r = MetricsSampler::netRates();
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->down, 900'000'000, 1);
    ASSERT_TRUE(network::setRate("en0", 85'000, 4'000));

    // A wrap scripted by hand costs one reading, then the rates re-base.
    platform::Clock::advance(1);
    ASSERT_TRUE(network::setCounters("en0", 5, 5));
    platform::Clock::advance(1);
    EXPECT_FALSE(MetricsSampler::netRates()) << "a counter went back";
    platform::Clock::advance(1);
    r = MetricsSampler::netRates();
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->down, 85'000, 1);

    // So does an interface that goes away.
    ASSERT_TRUE(network::setInterface("en7", "Ethernet"));
    ASSERT_TRUE(network::setCounters("en7", 1'000'000, 0));
    platform::Clock::advance(1);
    (void)MetricsSampler::netRates();
    ASSERT_TRUE(network::removeInterface("en7"));
    platform::Clock::advance(1);
    EXPECT_FALSE(MetricsSampler::netRates());
    platform::Clock::advance(1);
    EXPECT_TRUE(MetricsSampler::netRates());
}

} // namespace
