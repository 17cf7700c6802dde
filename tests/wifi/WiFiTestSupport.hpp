#pragma once
// The Wi-Fi singletons as a fresh process has them: no scan, no phones, no
// listeners left behind by a test.
#include "Orvelline/wifi/InstantHotspot.hpp"
#include "Orvelline/wifi/WiFiScanner.hpp"

namespace orvtest {

inline void resetWiFiShared() {
    auto& scanner = orv::WiFiScanner::shared();
    scanner.apply({});
    scanner.scanning = false;
    scanner.lastScan.reset();
    scanner.onChange = nullptr;
    auto& hotspot = orv::InstantHotspot::shared();
    hotspot.stop();
    hotspot.devices.clear();
    hotspot.objects.clear();
    hotspot.onChange = nullptr;
}

} // namespace orvtest
