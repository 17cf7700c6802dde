#pragma once
// The system report's Bluetooth section, the one place that states earbuds'
// left, right and case levels: `system_profiler SPBluetoothDataType -json`
// run as a single-flight probe with a cache, a 20 s limit, a kill ladder
// (terminate, 2 s, kill, 2 s, then 2 s for the reader) and a 300 s back-off
// after a time-out. The lock is never held while the tool runs. Once the
// system's Bluetooth change notices are followed, a report with no change
// since its probe started stays current (up to quietLimit), so the tool runs
// only when its answer could have changed.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/battery/BatteryReading.hpp"
#include "platform/defaults/Value.hpp"

namespace orv::BatteryService {

inline constexpr double probeLimit = 20;
inline constexpr double probeBackoff = 300;
// Levels may drift without a notice: a quiet report is read again after this.
inline constexpr double quietLimit = 600;

// Main thread: follows the system's Bluetooth change notices while the
// holder it returns (or a copy) is kept; nothing when they cannot be
// followed. Every caller shares the one observer.
std::shared_ptr<void> watchBluetoothChanges();
// A report is cached whose probe started after the last change notice, less
// than quietLimit ago, while the notices are followed. Any thread.
bool reportCurrent();

// `then` runs on the probing thread each time a probe ends after a caller
// was handed the older cache while it ran (single flight), so that caller
// can read again at once; while the holder it returns is kept. Any thread.
std::shared_ptr<void> observeLandings(std::function<void()> then);

// The connected devices of the report, sorted by name; the cache when one
// younger than maxAge exists or the cache is current (maxAge above 0), a
// probe is in flight, a back-off runs, or the probe failed. Blocks; never on the main thread.
std::vector<BTDevice> readBluetoothViaSystemProfiler(double maxAge = 0);

struct BluetoothPayload {
    platform::ValueDict payload; // the first controller entry
    double at = 0;               // when it was read (wall seconds)
    double launched = 0;         // when its probe started
};
// Absent until a report with "controller_properties" was read.
std::optional<BluetoothPayload> lastBluetoothPayload();

struct ProbeDiagnostics {
    bool inFlight = false;
    std::optional<double> cachedAt;
    int timeouts = 0;
    std::optional<double> backoffUntil;
    int spawns = 0;
};
ProbeDiagnostics probeDiagnostics();

// One report level: text with its "%" signs removed and blanks trimmed,
// read as a signed decimal; any other value as intValue reads it.
std::optional<int64_t> pct(const platform::Value* value);

// One report's text, read: its first controller entry when it describes a
// controller, and its connected devices sorted by name when it is usable
// (empty for a controller without connected devices); neither for a report
// that cannot be read.
struct BluetoothReport {
    std::optional<platform::ValueDict> payload;
    std::optional<std::vector<BTDevice>> devices;
};
BluetoothReport parseBluetoothReport(const std::string& text);

// Tests: the probe as a fresh process has it.
void resetProbeForTests();

} // namespace orv::BatteryService
