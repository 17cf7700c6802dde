#pragma once
// The application's images by name, the stand-in for the app's image
// catalogue: "<name>.png" in a bundle's Contents/Resources.
#include <optional>
#include <string>

#include "platform/graphics/Image.hpp"

namespace platform {

// The running bundle's image of that name; absent outside a bundle, when
// the file is missing or unreadable, or for a name that is empty or holds
// a "/".
std::optional<Image> appImage(const std::string& name);
// The same lookup in the bundle at `bundlePath`.
std::optional<Image> appImageIn(const std::string& bundlePath, const std::string& name);

// The Dock icon the simulated Mac gives an application: a rounded square of
// its colour ("#RRGGBB", grey when unreadable) with the initial of its name.
std::optional<Image> appDockIcon(const std::string& name, const std::string& colour, double side);
// The icon the bundle at `bundlePath` names in its Info.plist
// (CFBundleIconFile: a PNG in its Resources, the extension optional), `side`
// points square; absent when it names none or the file cannot be read.
std::optional<Image> appBundleIcon(const std::string& bundlePath, double side);

} // namespace platform
