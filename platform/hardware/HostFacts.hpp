#pragma once
// The simulated Mac's hardware and kernel facts, answered from machine.json:
// the device tree's marketing name, kernel values by name, the physical
// memory and the computer name. Each fact has a default until a test or simmac changes it, and
// each can be made absent. Read afresh on every call; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::host {

inline constexpr const char* kDefaultMarketingName = "MacBook Pro (14-inch, M5 Max)";

// The device tree's "product-name" as stored there: NUL-terminated bytes.
// Absent when the Mac publishes no name.
std::optional<std::string> deviceTreeProductName();

// A kernel value by name ("hw.model", "machdep.cpu.brand_string",
// "hw.perflevel0.physicalcpu", "hw.perflevel1.physicalcpu", "hw.ncpu",
// "kern.osversion", "kern.boottime"); absent for an unknown name, one made
// absent, or (as an integer) one that is not a whole number.
std::optional<std::string> sysctlString(const std::string& name);
std::optional<int64_t> sysctlInt(const std::string& name);
// The names sysctlString knows, in a fixed order.
std::vector<std::string> sysctlNames();

// The physical memory in bytes; 0 when it cannot be read.
uint64_t physicalMemory();

// The name people give the Mac in Sharing, as the system's computer-name
// call answers it; absent when none is set.
std::optional<std::string> computerName();

// Scripting (simmac, tests). Absent makes the fact absent. False for an
// unknown name or when machine.json could not be written.
bool setMarketingName(const std::optional<std::string>& bytes);
bool setSysctl(const std::string& name, const std::optional<std::string>& value);
// Back to the default value of the fact ("marketing-name" or a kernel name).
bool resetHostFact(const std::string& name);

} // namespace platform::host
