#include "Orvelline/wifi/InternetRoute.hpp"

namespace orv {

std::string InternetRoute::label(const InternetRoute& r, bool onHotspot) {
    switch (r.kind) {
    case Kind::wifi: return onHotspot ? "iPhone hotspot" : "Wi-Fi";
    case Kind::ethernet: return "Ethernet";
    case Kind::thunderbolt:
        return r.upstream && !r.upstream->link.empty() ? "Thunderbolt \u2192 " + r.upstream->link : "Thunderbolt cable";
    case Kind::iphoneUSB: return "iPhone over USB";
    case Kind::vpn: return "VPN";
    case Kind::ostrivane: return "Ostrivane";
    case Kind::other: return r.display.empty() ? r.bsd : r.display;
    }
    return r.bsd;
}

} // namespace orv
