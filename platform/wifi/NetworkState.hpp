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
};

struct NetworkState {
    std::optional<wifi::Interface> wifi;
    std::vector<StoredInterface> interfaces;
    network::IPv4Global ipv4;
    wifi::HotspotScript hotspot;
};

// A dotted-quad IPv4 address (a mask included).
bool isIPv4(const std::string& text);

simstate::StateFile<NetworkState>& file();

} // namespace platform::netstate
