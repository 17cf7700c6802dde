#pragma once
// What the kernel says about running processes: the live process ids, a
// process's executable path and the hash of its running code. On Linux
// these read /proc; the code hash is the SHA-1 of the mapped executable
// (/proc/<pid>/exe), which stays readable after the file was deleted or
// replaced, as the kernel's code-directory hash does on a Mac.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::host {

using CodeHash = std::array<uint8_t, 20>;

// Every live process id, in the order /proc lists them; absent when the
// list cannot be read.
std::optional<std::vector<int32_t>> livePIDs();
// The executable's path; absent when it cannot be read or the file is gone
// (a link that ends " (deleted)", as a Mac answers for a deleted file).
std::optional<std::string> livePath(int32_t pid);
// The running code's hash; absent when unreadable or all zero.
std::optional<CodeHash> kernelCodeHash(int32_t pid);
// The same hash of an executable file on disk (what a build ships).
std::optional<CodeHash> fileCodeHash(const std::string& path);

// One process's CPU time (user and system, as the kernel's task record
// counts it) and its command: the executable's path, else the kernel's short
// name for it (a process of another user, a kernel thread).
struct ProcessTime {
    int32_t pid = 0;
    double cpuSeconds = 0;
    std::string command;
    friend bool operator==(const ProcessTime&, const ProcessTime&) = default;
};
// Whether a process runs on this simulated Mac: this process, and any whose
// environment names the same simulated Mac (the apps it runs, its tools,
// their children). The host machine's other processes are not the Mac's.
bool ofThisMac(int32_t pid);
// Every live process of this Mac's, in the order /proc lists them; absent
// when the list cannot be read. What `ps -axo pid=,cputime=,comm=` prints,
// without a tool.
std::optional<std::vector<ProcessTime>> processTimes();
// One process's; absent when it is gone or cannot be read.
std::optional<ProcessTime> processTime(int32_t pid);

// Gives the free pages the allocator keeps back to the system, as a Mac's
// malloc_zone_pressure_relief does. Any thread; a few ms at most.
void relieveMemoryPressure();

// Who started a process. An app the simulated Mac's `open` started (a person
// opening it, or a relaunch) counts as launched by the system: its parent
// reads 1, launchd's id on a Mac. Any other process reads its real parent.
// The record names the process's start time, so a reused id never counts.
bool recordSystemLaunch(int32_t pid);
int32_t parentPidOf(int32_t pid); // -1 when the process cannot be read
int32_t parentPid();              // this process's

} // namespace platform::host
