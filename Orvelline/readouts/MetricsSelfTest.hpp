#pragma once
// `--metrics-selftest`: the sampler's arithmetic and its live readings of
// this machine, with negative controls. Writes nothing.
namespace orv::MetricsSelfTest {

int run();

} // namespace orv::MetricsSelfTest
