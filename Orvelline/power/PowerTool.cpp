#include "Orvelline/power/PowerTool.hpp"

#include <charconv>

#include "platform/intl/Utf8.hpp"
#include "platform/process/ChildProcess.hpp"

namespace orv::power {

ToolAnswer runPmset(const std::vector<std::string>& arguments, double limit) {
    platform::SpawnOptions o;
    o.executable = pmsetPath;
    o.arguments = arguments;
    o.err = platform::Stream::Null;
    platform::RunLimits limits;
    limits.timeout = limit;
    limits.outputWait = 1;
    const platform::RunResult r = platform::runProcess(o, limits);
    ToolAnswer a;
    a.started = r.status.started();
    a.succeeded = r.status.succeeded();
    a.output = platform::intl::repairUtf8(r.output);
    return a;
}

std::optional<int64_t> decimal(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

} // namespace orv::power
