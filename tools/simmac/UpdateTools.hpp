#pragma once
// The simulated Mac's tools the updater's swap script uses: lockf,
// PlistBuddy, defaults, lsregister and launchctl.
#include <string>
#include <vector>

namespace simmac_tool {

// `lockf -s -t <seconds> <fd>`: an exclusive lock on an inherited descriptor.
int lockf(const std::vector<std::string>& args);
// `PlistBuddy -c "Print :<key>" <plist>`.
int plistBuddy(const std::vector<std::string>& args);
// `defaults read <path without .plist> <key>`.
int defaults(const std::vector<std::string>& args);
// `lsregister -u|-f <path>`.
int lsregister(const std::vector<std::string>& args);
// `launchctl kickstart -k gui/<uid>/<label>`.
int launchctl(const std::vector<std::string>& args);

} // namespace simmac_tool
