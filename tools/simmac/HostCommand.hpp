#pragma once
// `simmac host …`: the Mac's hardware and kernel facts; `simmac ombrel …`:
// the remote-desktop app's presence file.
#include <string>
#include <vector>

namespace simmac {

int hostCommand(std::vector<std::string>& args);
int ombrelCommand(std::vector<std::string>& args);
// `simmac console [owner <uid>|none|default]`: the console device's owner.
int consoleCommand(std::vector<std::string>& args);

} // namespace simmac
