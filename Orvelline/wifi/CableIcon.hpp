#pragma once
// How the bar draws a route over a cable: the person's stored style
// ("wifiCableIcon" in the standard defaults, read on every drawing, never
// written here) and the glyphs each style shows.
#include <optional>
#include <string>
#include <utility>

#include "Orvelline/wifi/InternetRoute.hpp"

namespace orv {

enum class CableIcon { standby, stacked, stackedCableTop, connector, bolt, network, wiredGlobe, wiredMark, wiredSolo };

namespace CableIcons {
inline constexpr const char* key = "wifiCableIcon";
inline constexpr CableIcon standard = CableIcon::wiredGlobe;
inline constexpr CableIcon all[] = {CableIcon::standby,   CableIcon::stacked, CableIcon::stackedCableTop,
                                    CableIcon::connector, CableIcon::bolt,    CableIcon::network,
                                    CableIcon::wiredGlobe, CableIcon::wiredMark, CableIcon::wiredSolo};

std::string rawValue(CableIcon icon);
// Exactly one of the raw values, case and all.
std::optional<CableIcon> named(const std::string& raw);
// The stored style now; anything else reads the standard one.
CableIcon current();
// The styles that show what lies past the cable.
bool drawsPath(CableIcon icon);
// The one system symbol of a one-symbol style on a route of that kind.
std::string symbol(CableIcon icon, InternetRoute::Kind kind);
// The (top, bottom) glyph names of a path style; an empty top is one glyph.
std::pair<std::string, std::string> look(CableIcon icon, CablePath path, InternetRoute::Kind kind);
} // namespace CableIcons

} // namespace orv
