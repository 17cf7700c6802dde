#pragma once
// One network a scan saw: one value per access point and band.
#include <string>

#include "Orvelline/wifi/WiFiSnapshot.hpp"

namespace orv {

struct WiFiNetwork {
    std::string ssid;
    int rssi = 0; // dBm
    int bandRaw = 0;
    bool secure = false;     // it offers no open access
    bool enterprise = false; // it supports an enterprise security mode
    bool known = false;      // among this Mac's saved profiles

    bool operator==(const WiFiNetwork&) const = default;
    double bars() const { return WiFiSnapshot::bars(rssi); }
};

} // namespace orv
