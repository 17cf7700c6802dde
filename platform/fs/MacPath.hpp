#pragma once
// Paths as macOS spells them: the reverse of `systemPath`.
#include <string>

namespace platform::fs {

// A path under $ORV_SIMMAC/root in its macOS spelling
// ($ORV_SIMMAC/root/Applications/Orvelline.app is "/Applications/Orvelline.app");
// any other path unchanged.
std::string macPath(const std::string& path);

} // namespace platform::fs
