#include "Orvelline/wifi/WiFiScanner.hpp"

#include <cstdlib>

namespace orv {

std::set<std::string> WiFiScanner::knownSSIDs() {
    std::set<std::string> names;
    if (const auto wifi = platform::wifi::defaultInterface())
        for (const auto& n : wifi->knownNetworks)
            if (!n.empty()) names.insert(n);
    return names;
}

bool WiFiScanner::preferBand(int aRSSI, int aBand, int bRSSI, int bBand) {
    const bool aHigh = aBand > 1, bHigh = bBand > 1;
    if (aHigh == bHigh) return aRSSI > bRSSI;
    const int highRSSI = aHigh ? aRSSI : bRSSI;
    if (std::abs(aRSSI - bRSSI) <= 10 && highRSSI >= -71) return aHigh;
    return aRSSI > bRSSI;
}

bool WiFiScanner::prefer(const platform::wifi::ScannedNetwork& a, const platform::wifi::ScannedNetwork& b) {
    // A sighting without a channel has no band and is never high.
    return preferBand(a.rssi, a.channel ? a.channel->band : 0, b.rssi, b.channel ? b.channel->band : 0);
}

} // namespace orv
