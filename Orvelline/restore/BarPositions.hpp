#pragma once
// Where this process runs from: the rule that tells an installed copy (under
// an Applications folder) from a build copy, which decides whether the
// census may walk on behalf of another responsible process.
#include <optional>
#include <string>

namespace orv::BarPositions {

// True when the running executable (symbolic links resolved) lies under the
// Applications folder of the home folder or of the system.
bool runningFromInstalledCopy();
// The rule itself, for a given executable path and home folder.
bool isInstalledPath(const std::string& executable, const std::string& home);

// Tests: stand for an executable at another path; absent restores the real one.
void setExecutablePathForTests(const std::optional<std::string>& path);

} // namespace orv::BarPositions
