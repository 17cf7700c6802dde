#pragma once
// The metrics item's tests: the panels' set-up (status bar, presenter,
// virtual time) and a machine with fixed readings: a processor load set
// per tick, memory at 63 % and the disk at 71 %; the network is the
// simulated Mac's interface table.
#include "tests/panels/PanelsTestSupport.hpp"

#include "Orvelline/readouts/MetricsSampler.hpp"
#include "platform/sampler/HostLoad.hpp"

namespace metricstest {

class MetricsTest : public paneltest::PanelsTest {
protected:
    void SetUp() override {
        paneltest::PanelsTest::SetUp();
        orv::MetricsSampler::resetForTests();
        script_.vm = platform::sampler::VmStatistics{600, 20, 10, 4096, 4096 * 1000};
        script_.volume = platform::sampler::VolumeBlocks{1000, 290, 4096};
        script_.ticks = std::vector<uint32_t>{0, 0, 0, 0};
        platform::sampler::testing::setScript(script_);
    }
    void TearDown() override {
        platform::sampler::testing::setScript(std::nullopt);
        orv::MetricsSampler::resetForTests();
        paneltest::PanelsTest::TearDown();
    }
    // The processor runs at `percent` for the next 100 ticks.
    void load(uint32_t percent) {
        auto& t = *script_.ticks;
        t[0] += percent;
        t[2] += 100 - percent;
        platform::sampler::testing::setScript(script_);
    }

    platform::sampler::testing::Script script_;
};

} // namespace metricstest
