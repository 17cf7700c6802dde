#pragma once
// Readings of the machine for the metrics item, its panel and the rules:
// processor load from the host's tick counters, memory in use, startup-disk
// use, the network's byte counters and rates. cpu() and netRates() report
// the change since the previous call by any caller: their baselines are
// process-wide and kept on the main thread, where every caller runs.
#include <cstdint>
#include <optional>
#include <string>

#include "Orvelline/items/RateText.hpp"

namespace orv::MetricsSampler {

struct Ticks {
    uint64_t busy = 0;  // user + system + nice
    uint64_t total = 0; // busy + idle
};

struct NetCounters {
    uint64_t rx = 0; // bytes received
    uint64_t tx = 0; // bytes sent
};

struct NetRates {
    double down = 0; // bytes per second
    double up = 0;
};

// The host's processor tick counters summed over every processor.
std::optional<Ticks> cpuTicks();
// Busy share of the ticks between two readings in percent; none when the
// total did not grow, or when the busy count went back (a wrapped counter).
std::optional<double> cpuPercent(const Ticks& prev, const Ticks& curr);
// Load since the previous call; none on the first call or when no time passed.
std::optional<double> cpu();
// Active, wired and compressed memory in percent of physical memory.
std::optional<double> memoryPercent();
// Used space of the volume holding `path` in percent.
std::optional<double> diskPercent(const std::string& path = "/");
// The 64-bit byte counters (those that never wrap) of every interface whose name does not begin
// with "lo", summed; none when the interface table cannot be read.
std::optional<NetCounters> netCounters();
// Rates since the previous call; none on the first call, within 0.1 s of it,
// or when a counter went back (a wrap, an interface gone), which re-bases.
std::optional<NetRates> netRates();
// The last load and rates those two reported, for a reading asked too soon
// after another: none before the first.
std::optional<double> lastCpu();
std::optional<NetRates> lastNetRates();

// Tests: forgets the previous cpu() and netRates() readings and the last ones.
void resetForTests();

} // namespace orv::MetricsSampler
