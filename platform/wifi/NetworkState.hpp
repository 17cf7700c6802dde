#pragma once
// The one state file of the simulated Mac's networking ($ORV_SIMMAC/network.json):
// the Wi-Fi client and the interface table with its byte counters. Both
// facilities of this folder read and change it through file(), so a change
// of one never drops the other's part. Internal to platform/wifi.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/simstate/StateFile.hpp"
#include "platform/wifi/Network.hpp"
#include "platform/wifi/Hotspot.hpp"
#include "platform/wifi/WiFi.hpp"

namespace platform::netstate {

// One interface as stored: its counters as they stood at `at` (wall time),
// advancing from there at the rates.
struct StoredInterface {
    std::string name;
    std::string type;
    std::string displayName;
    double down = 0; // bytes per second
    double up = 0;
    uint32_t received = 0;
    uint32_t sent = 0;
    double at = 0;
    std::vector<network::IPv4Address> ipv4;
    uint64_t linkSpeed = 0; // bits per second
    uint64_t baud = 0;
    double received64 = 0; // whole bytes, as they stood at `at`
    double sent64 = 0;
    // The IPv4 router the interface last routed through, so the route can
    // fall back to it when the Wi-Fi link drops.
    std::optional<std::string> router;
};

// What the Wi-Fi link holds of its interface's addresses and route. The
// link owns them: off or not joined the interface has no IPv4 address and
// the route leaves it; a join gives them back, and a phone's network gives
// the phone's own subnet instead.
struct WiFiLease {
    enum class Link { Down, Network, Phone };
    Link link = Link::Network; // what the interface's addresses reflect now
    // The addresses and routers the last ordinary network gave, kept while
    // the link is down or on a phone.
    std::vector<network::IPv4Address> addresses;
    std::optional<std::string> router;
    std::optional<std::string> router6;
    bool hadRoute = false;  // the link held the IPv4 route when it left
    bool hadRoute6 = false; // and the IPv6 one
};

// A phone's network: the hotspot's address, mask and router.
inline constexpr const char* kPhoneAddress = "172.20.10.2";
inline constexpr const char* kPhoneMask = "255.255.255.240";
inline constexpr const char* kPhoneRouter = "172.20.10.1";

struct NetworkState {
    std::optional<wifi::Interface> wifi;
    std::vector<StoredInterface> interfaces;
    network::IPv4Global ipv4;
    network::IPv4Global ipv6;
    wifi::HotspotScript hotspot;
    WiFiLease lease;
};

// A dotted-quad IPv4 address (a mask included).
bool isIPv4(const std::string& text);
bool isIPv6(const std::string& text);

simstate::StateFile<NetworkState>& file();

// Brings the Wi-Fi interface's addresses and the routes in line with the
// link after a change of the Wi-Fi client; nothing when the link is as the
// addresses reflect it, or the Mac has no Wi-Fi client.
void settleWiFiLink(NetworkState& s);

} // namespace platform::netstate
