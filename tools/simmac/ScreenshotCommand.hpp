#pragma once
// A person's screenshot, as macOS takes it: the capture helper appears among
// the running apps, the picture is saved into the screenshot folder and the
// file index learns of it, then the helper quits. And the indexed captures.
#include <string>
#include <vector>

namespace simmac {

// screenshot [--window <id> | --rect <x> <y> <w> <h>] [--folder <path>] [--clipboard]
//            [--recording] [--created <seconds from now>] [--helper-stays | --no-helper]
//            [--drop path|created|types]
int screenshotCommand(std::vector<std::string>& args);
// screenshots: the indexed captures (time, path, still or recording)
int screenshotsCommand(std::vector<std::string>& args);

} // namespace simmac
