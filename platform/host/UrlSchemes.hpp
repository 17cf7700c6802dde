#pragma once
// The URL schemes a bundle claims in its Info.plist.
#include <optional>
#include <string>
#include <vector>

namespace platform::host {

// "CFBundleURLTypes", each dictionary's "CFBundleURLSchemes" texts, as
// written: the running bundle's, or the one at `bundle`; empty without a
// readable list.
std::vector<std::string> infoURLSchemes(const std::optional<std::string>& bundle = std::nullopt);

} // namespace platform::host
