#pragma once
// Running the system's power tool `pmset` for the charge limit and the
// energy modes: an argument list, standard error discarded, output decoded
// as UTF-8 with invalid bytes replaced, and a time limit so a tool that
// hangs never holds its caller for good.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::power {

inline constexpr const char* pmsetPath = "/usr/bin/pmset";

struct ToolAnswer {
    bool started = false;
    bool succeeded = false; // exited with 0 in time
    std::string output;
};
// Waits up to `limit` seconds for the exit, then ends the tool.
ToolAnswer runPmset(const std::vector<std::string>& arguments, double limit = 5);

// A run of ASCII digits read as a decimal integer; none when empty or too
// long for 64 bits.
std::optional<int64_t> decimal(std::string_view digits);

} // namespace orv::power
