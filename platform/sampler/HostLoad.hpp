#pragma once
// Processor load and debugger facts the stall watchdogs read.
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::sampler {

// Tick counters per processor, four each in the order user, system, idle,
// nice, each modulo 2^32 (system includes irq and softirq, idle includes
// iowait). Absent when they cannot be read.
std::optional<std::vector<uint32_t>> cpuTicks();
int activeProcessorCount();
std::optional<double> loadAverage1();
// A debugger (any tracer) is attached to this process.
bool debuggerAttached();

} // namespace platform::sampler
