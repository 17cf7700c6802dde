#pragma once
// Turns raw material into a drain reading: two samples of the process table,
// the energy app Quenlow's local report, and the power assertions grouped by
// process. Stateless; nothing here throws or reports an error: malformed
// input shrinks the result.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Orvelline/battery/DrainReading.hpp"
#include "platform/power/PowerSources.hpp"

namespace orv::DrainExplain {

struct PsRow {
    int64_t pid = 0;
    double seconds = 0; // CPU time since the process started
    std::string name;   // the application of its executable
    bool operator==(const PsRow&) const = default;
};

// The words the panel shows for a process or report label, else the name.
std::string plainName(const std::string& name);
// The outermost application bundle's name, else the path's last component.
std::string appName(std::string_view path);
// "[DD-][HH:]MM:SS.ss" in seconds.
std::optional<double> parseTime(std::string_view text);
// One `ps -axo pid=,cputime=,comm=` sample.
std::vector<PsRow> parsePs(std::string_view text);
// One process as a sample holds it: its command named as ps's line would be.
PsRow psRow(int64_t pid, double seconds, std::string_view command);
// The CPU work between two samples, as shares of that work.
std::vector<DrainRow> shares(const std::vector<PsRow>& before, const std::vector<PsRow>& after);
// Sums per name, rounds, drops zeros, largest first (ties by name).
std::vector<DrainRow> rolled(const std::vector<std::pair<std::string, double>>& rows, int limit = 5);
// Quenlow's report body, or none when it holds no usable row.
std::optional<DrainReading> parseQuenlow(std::string_view body);

struct Holds {
    std::vector<std::string> screen;
    std::vector<DrainHold> microphone;
    bool operator==(const Holds&) const = default;
};
// From the system's power assertions now.
Holds holds();
// From an assertion table, naming processes with `name`; microphone minutes
// run to the clock's now.
Holds interpret(const platform::power::AssertionTable& table, const std::function<std::string(int32_t)>& name);

} // namespace orv::DrainExplain
