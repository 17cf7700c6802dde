#pragma once
// `simmac host …`: the Mac's hardware and kernel facts; `simmac ombrel …`:
// the remote-desktop app's presence file.
#include <string>
#include <vector>

namespace simmac {

int host(std::vector<std::string>& args);
int ombrel(std::vector<std::string>& args);
// `simmac console [owner <uid>|none|default]`: the console device's owner.
int console(std::vector<std::string>& args);

} // namespace simmac
