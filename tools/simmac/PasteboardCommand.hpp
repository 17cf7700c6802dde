#pragma once
// The general pasteboard from a shell, as another app would use it.
#include <string>
#include <vector>

namespace simmac {

// pasteboard [set "<text>"]
int pasteboardCommand(std::vector<std::string>& args);

} // namespace simmac
