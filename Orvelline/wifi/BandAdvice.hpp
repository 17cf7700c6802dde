#pragma once
// Whether to offer a move to the same network on a faster band, or to a much
// stronger access point on the same band, with hysteresis so the offer
// neither flickers nor lingers.
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/wifi/WiFiNetwork.hpp"

namespace orv {

struct BandAdvice {
    std::string ssid;
    int band = 0; // the better access point's band
    int rssi = 0;
    int fromBand = 0; // the band the Mac is on now
    int fromRSSI = 0;

    bool operator==(const BandAdvice&) const = default;

    bool sameBand() const { return band == fromBand; }
    std::string title() const;
    std::string detail() const;
    static constexpr const char* button = "Switch";

    // The joined network's name, band and signal, the last scan's sightings
    // in scan order and whether advice is on screen now.
    static std::optional<BandAdvice> pick(const std::optional<std::string>& ssid, int band, int rssi,
                                          const std::vector<WiFiNetwork>& sightings, bool showing);
};

} // namespace orv
