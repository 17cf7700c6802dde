#pragma once
// The Wi-Fi item's picture in the menu bar, drawn from a reading: the fan
// filled to the signal, the Personal Hotspot rings (with a warning when the
// tethering app is installed but off), the slashed fan, a cable in the
// person's cable style (some styles also show what lies past the cable),
// and the speed readout beside any of them; plus the sentence a screen
// reader speaks for each. Template images 22 pt tall, drawn by handlers at
// any scale, in points with the origin at the lower left. Main thread.
#include <optional>
#include <string>
#include <utility>

#include "Orvelline/wifi/CableIcon.hpp"
#include "Orvelline/wifi/WiFiSnapshot.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Image.hpp"

namespace orv::WiFiLook {

inline constexpr double height = 22;
// The main symbols' size and weight.
inline constexpr double configPointSize = 14;
inline constexpr platform::FontWeight configWeight = platform::FontWeight::Semibold;

// The item's picture: the base image, with the readout when rates
// (down, up in bytes per second) are given.
std::optional<platform::Image> image(const WiFiSnapshot& snapshot,
                                     const std::optional<std::pair<double, double>>& rates);
// The base picture in a cable style; none without a Wi-Fi interface or a symbol.
std::optional<platform::Image> image(const WiFiSnapshot& snapshot, CableIcon cable);
std::optional<platform::Image> cableImage(const WiFiSnapshot& snapshot, const InternetRoute& route, CableIcon style);
std::optional<platform::Image> stackedImage(const WiFiSnapshot& snapshot, const InternetRoute& route, bool cableTop);
std::optional<platform::Image> pathImage(const WiFiSnapshot& snapshot, const InternetRoute& route, CableIcon style,
                                         CablePath path);
// One glyph by name ("wifi" follows the reading, "ethernet.mark" is drawn).
std::optional<platform::Image> glyph(const std::string& name, const WiFiSnapshot& snapshot, double pointSize,
                                     platform::FontWeight weight);
platform::Image ethernetMark(double height, platform::FontWeight weight);

std::string accessibilityText(const WiFiSnapshot& snapshot);
std::string symbolName(const WiFiSnapshot& snapshot, CableIcon cable);

} // namespace orv::WiFiLook
