// The machine readings the metrics readout and the rules share.
#include <gtest/gtest.h>

#include "Orvelline/items/MetricsSampler.hpp"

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
