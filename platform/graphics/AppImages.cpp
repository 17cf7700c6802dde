#include "platform/graphics/AppImages.hpp"

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"

namespace platform {

std::optional<Image> appImageIn(const std::string& bundlePath, const std::string& name) {
    if (bundlePath.empty() || name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return std::nullopt;
    const std::string path = bundlePath + "/Contents/Resources/" + name + ".png";
    if (!fs::isRegularFile(path)) return std::nullopt;
    return Image::readPNG(path, 1.0);
}

std::optional<Image> appImage(const std::string& name) {
    const auto bundle = host::bundlePath();
    if (!bundle) return std::nullopt;
    return appImageIn(*bundle, name);
}

} // namespace platform
