#pragma once
// Processor load and debugger facts the stall watchdogs read. Each reading
// reads the host's counters afresh, so any thread may call them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::sampler {

// Tick counters per processor, four each in the order user, system, idle,
// nice, each modulo 2^32 (system includes irq and softirq, idle includes
// iowait). Absent when they cannot be read.
std::optional<std::vector<uint32_t>> cpuTicks();
int activeProcessorCount();
std::optional<double> loadAverage1();
// Seconds this process's threads have spent runnable but waiting for a
// processor since they started, summed (the kernel's schedstat); absent
// where the kernel does not count it. The difference over a stretch says how
// much of it the scheduler took, whatever the load average says yet.
std::optional<double> ownRunQueueWait();
// Memory as the host's VM statistics count it, in pages: active, wired
// (the kernel's own, never paged out) and held by the compressor; the page
// size and the physical memory in bytes. Absent when they cannot be read.
struct VmStatistics {
    uint64_t activePages = 0;
    uint64_t wiredPages = 0;
    uint64_t compressorPages = 0;
    uint64_t pageSize = 0;
    uint64_t physicalBytes = 0;
};
std::optional<VmStatistics> vmStatistics();
// The volume holding `path`: its blocks, free blocks (not only those
// available to unprivileged users), block size, and the blocks free to an
// unprivileged user (what stands for "available for important use").
// Absent when it cannot be read.
struct VolumeBlocks {
    uint64_t total = 0;
    uint64_t free = 0;
    uint64_t blockSize = 0;
    uint64_t available = 0;
};
std::optional<VolumeBlocks> volumeBlocks(const std::string& path);
// A debugger (any tracer) is attached to this process.
bool debuggerAttached();

namespace testing {
// Fixed readings for tests: while a script is set, cpuTicks, vmStatistics
// and volumeBlocks (for any path) answer from it, an empty field reading as
// "cannot be read". Tests put back nothing (std::nullopt) when they end.
struct Script {
    std::optional<std::vector<uint32_t>> ticks;
    std::optional<VmStatistics> vm;
    std::optional<VolumeBlocks> volume;
};
void setScript(std::optional<Script> script);
} // namespace testing

} // namespace platform::sampler
