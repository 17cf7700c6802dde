#pragma once
// The primary internet route as a value: what carries the internet and,
// past a Thunderbolt cable, what the Mac at the gateway said of its own
// route. The snapshot holds one and compares it whole.
#include <optional>
#include <string>

namespace orv {

// What the Mac at the far end of a cable reported about its own route.
struct PeerPath {
    std::optional<bool> wifi; // absent when it cannot tell (behind a VPN)
    std::string link;         // "Ethernet", "Wi-Fi", ...
    std::string model;
    bool operator==(const PeerPath&) const = default;
};

struct InternetRoute {
    enum class Kind { wifi, ethernet, thunderbolt, iphoneUSB, vpn, ostrivane, other };

    Kind kind = Kind::other;
    std::string bsd;
    std::string display;
    double linkMbps = 0;
    std::string gateway;
    std::optional<PeerPath> upstream;

    bool operator==(const InternetRoute&) const = default;

    // The route in plain words ("Wi-Fi", "Thunderbolt → Ethernet", ...).
    static std::string label(const InternetRoute& route, bool onHotspot);
};

} // namespace orv
