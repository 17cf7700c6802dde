#pragma once
// The `open` stand-in of the simulated Mac ($ORV_SIMMAC/bin/open).
#include <string>
#include <vector>

namespace simmac_tool {

// `open [-g] [--env K=V]... <bundle path>` starts the bundle's executable detached (a
// session and process group of its own) and returns at once; `open <url>`
// hands the address to the system as `simmac open` does. Each --env with a
// plain name and no line break is set for the started app only. The exit code.
int open(const std::vector<std::string>& args);

} // namespace simmac_tool
