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
};

struct NetworkState {
    std::optional<wifi::Interface> wifi;
    std::vector<StoredInterface> interfaces;
    network::IPv4Global ipv4;
    network::IPv4Global ipv6;
    wifi::HotspotScript hotspot;
};

// A dotted-quad IPv4 address (a mask included).
bool isIPv4(const std::string& text);
bool isIPv6(const std::string& text);

simstate::StateFile<NetworkState>& file();

} // namespace platform::netstate
