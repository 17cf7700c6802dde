#pragma once
// The scanner's rules that need no scan: the Mac's known network names and
// which of two sightings of one name a join should use.
#include <set>
#include <string>

#include "platform/wifi/WiFi.hpp"

namespace orv {

class WiFiScanner {
public:
    // The names of the Wi-Fi interface's saved profiles; empty without an
    // interface.
    static std::set<std::string> knownSSIDs();
    // Whether sighting a should replace b as the one kept for their name: the
    // 5 or 6 GHz one within 10 dB while it is at -71 dBm or stronger, else the
    // strictly stronger one.
    static bool prefer(const platform::wifi::ScannedNetwork& a, const platform::wifi::ScannedNetwork& b);
    static bool preferBand(int aRSSI, int aBand, int bRSSI, int bBand);

};

} // namespace orv
