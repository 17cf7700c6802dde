#pragma once
// Pictures of the Wi-Fi item as files: its bar image as PNG bytes at a
// chosen scale, for the remote reading.
#include <optional>
#include <string>

#include "platform/graphics/Image.hpp"

namespace orv::WiFiPanelShot {

// The image drawn into a transparent RGBA bitmap of ceil(scale x width) by
// ceil(scale x height) pixels at the image's point size, as PNG bytes; none
// when the bitmap or the encoding cannot be made.
std::optional<std::string> png(const platform::Image& image, double scale);

} // namespace orv::WiFiPanelShot
