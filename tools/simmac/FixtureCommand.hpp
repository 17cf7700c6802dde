#pragma once
// The fixture apps' scripted look: `simmac field <bundle id> placeholder
// <text>|none` (the focused field Accessibility reads) and `simmac window
// <id> title <text>` (the title of a simulated app's window).
#include <cstdint>
#include <string>
#include <vector>

namespace simmac {

int fieldCommand(std::vector<std::string>& args);
int windowTitle(uint32_t window, const std::string& title);

} // namespace simmac
