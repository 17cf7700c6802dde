#include "Orvelline/restore/BarPositions.hpp"

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"

namespace orv::BarPositions {
namespace {
std::optional<std::string> gExecutableForTests;
}

void setExecutablePathForTests(const std::optional<std::string>& path) { gExecutableForTests = path; }

bool isInstalledPath(const std::string& executable, const std::string& home) {
    auto startsWith = [&](const std::string& prefix) { return executable.rfind(prefix, 0) == 0; };
    return (!home.empty() && startsWith(home + "/Applications/")) || startsWith("/Applications/");
}

bool runningFromInstalledCopy() {
    // The executable link of the process is already free of symbolic links.
    return isInstalledPath(gExecutableForTests.value_or(platform::host::executablePath()), platform::fs::home());
}

} // namespace orv::BarPositions
