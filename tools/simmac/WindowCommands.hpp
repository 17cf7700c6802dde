#pragma once
// Windows, displays and the screen: what the window server lists, the frames
// and titles a test may set, and the pictures `render` and `screen` draw.
#include <string>
#include <vector>

namespace simmac {

// windows: every window, front to back.
int windowsCommand(std::vector<std::string>& args);
// window <id> frame <x> <y> <w> <h> | window <id> title <text>
int windowCommand(std::vector<std::string>& args);
// displays: each display's frame, scale, bar and notch.
int displaysCommand(std::vector<std::string>& args);
// display sleep|wake | disconnect | frame | flag | mirror | connect | increase-contrast | reduce-motion
int displayCommand(std::vector<std::string>& args);
// screen <abs.png> [--display <id>] | screen lock|unlock
int screenCommand(std::vector<std::string>& args);
// render <abs.png> [--window <id> | --rect <x> <y> <w> <h>]
int renderCommand(std::vector<std::string>& args);

} // namespace simmac
