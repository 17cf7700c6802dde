#include "Orvelline/wifi/BandAdvice.hpp"

#include "Orvelline/wifi/WiFiSnapshot.hpp"

namespace orv {

std::string BandAdvice::title() const {
    if (sameBand()) return "Stronger Wi-Fi point nearby";
    return WiFiSnapshot::bandName(band).value_or("Faster") + " Wi-Fi is stronger";
}

std::string BandAdvice::detail() const {
    return WiFiSnapshot::quality(rssi) + " there \u00b7 " + WiFiSnapshot::quality(fromRSSI) + " now";
}

std::optional<BandAdvice> BandAdvice::pick(const std::optional<std::string>& ssid, int band, int rssi,
                                           const std::vector<WiFiNetwork>& sightings, bool showing) {
    if (!ssid || band < 1 || rssi >= 0) return std::nullopt;
    // The strongest usable sighting of this network matching `onBand`; the
    // first in scan order on a tie.
    auto strongest = [&](auto onBand) -> const WiFiNetwork* {
        const WiFiNetwork* best = nullptr;
        for (const WiFiNetwork& n : sightings) {
            if (n.ssid != *ssid || n.rssi >= 0 || n.bandRaw <= 0 || !onBand(n.bandRaw)) continue;
            if (!best || n.rssi > best->rssi) best = &n;
        }
        return best;
    };
    if (const WiFiNetwork* up = strongest([&](int b) { return b > band; });
        up && up->rssi >= -72 && up->rssi >= rssi + (showing ? 1 : 6))
        return BandAdvice{*ssid, up->bandRaw, up->rssi, band, rssi};
    if (rssi <= -60) {
        if (const WiFiNetwork* same = strongest([&](int b) { return b == band; });
            same && same->rssi >= rssi + (showing ? 10 : 15))
            return BandAdvice{*ssid, band, same->rssi, band, rssi};
    }
    return std::nullopt;
}

} // namespace orv
