#pragma once
// Readings of the machine for the metrics readout and the rules: processor
// load from the host's tick counters, memory in use, startup-disk use.
// Callable from the main thread at any time; cpu() reports the load since
// the previous cpu() call by any caller.
#include <cstdint>
#include <optional>
#include <string>

namespace orv::MetricsSampler {

struct Ticks {
    uint64_t busy = 0;  // user + system + nice
    uint64_t total = 0; // busy + idle
};

// The host's processor tick counters summed over every processor.
std::optional<Ticks> cpuTicks();
// Busy share of the ticks between two readings in percent; none when the
// total did not grow.
std::optional<double> cpuPercent(const Ticks& prev, const Ticks& curr);
// Load since the previous call; none on the first call or when no time passed.
std::optional<double> cpu();
// Active, wired and compressed memory in percent of physical memory.
std::optional<double> memoryPercent();
// Used space of the volume holding `path` in percent.
std::optional<double> diskPercent(const std::string& path = "/");

// Tests: forgets the previous cpu() reading.
void resetForTests();

} // namespace orv::MetricsSampler
