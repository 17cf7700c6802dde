#pragma once
// One reading of the Mac's Wi-Fi interface with the internet route and the
// tethering app's state, as a plain value. Every text derived from it is a
// pure function of its fields, so the item, the dropdown, renderers and
// self checks word a reading the same way.
#include <optional>
#include <string>

#include "Orvelline/wifi/InternetRoute.hpp"

namespace orv {

struct WiFiSnapshot {
    bool hasInterface = false;
    bool powerOn = false;
    int rssi = 0; // dBm; negative while joined
    int noise = 0;
    double rateMbps = 0;
    int bandRaw = 0; // 0 none, 1 2.4 GHz, 2 5 GHz, 3 6 GHz
    std::optional<int> channel;
    int phyRaw = 0;
    int widthRaw = 0; // 0 none, 1..4 = 20, 40, 80, 160 MHz
    std::optional<int> securityRaw;
    std::optional<std::string> ssid; // absent when not joined or withheld
    bool onHotspot = false;
    std::optional<std::string> interfaceName;
    std::optional<InternetRoute> route;
    bool ostrivaneUp = false;
    bool ostrivaneInstalled = false;

    bool operator==(const WiFiSnapshot&) const = default;

    // A fresh reading of the Wi-Fi client. Any thread; never fails.
    static WiFiSnapshot read();

    bool associated() const { return powerOn && rssi < 0; }
    // The signal fan's fill and the signal word.
    static double bars(int rssi);
    double bars() const { return associated() ? bars(rssi) : 0.0; }
    static std::string quality(int rssi);
    std::string quality() const { return quality(rssi); }
    // The signal quantised to the steps where fill or word change.
    static int step(int rssi);

    static std::optional<std::string> bandName(int band);
    std::optional<std::string> band() const { return bandName(bandRaw); }
    static std::optional<std::string> widthName(int width);
    std::optional<std::string> width() const { return widthName(widthRaw); }
    static std::optional<std::string> generationName(int phy, int band);
    std::optional<std::string> generation() const { return generationName(phyRaw, bandRaw); }
    static std::optional<std::string> securityName(std::optional<int> raw);
    std::optional<std::string> security() const { return securityName(securityRaw); }
    std::optional<std::string> bandDetail() const;
    // A link rate in Mb/s, in bits: "864 Mb/s", "6.5 Mb/s", "1.08 Gb/s".
    static std::string linkRate(double mbps);

    // What carries the internet, in plain words; absent without a route.
    std::optional<std::string> internetLabel() const;
    // Joined, while a cable carries the internet.
    bool standby() const;
    // On the phone's hotspot with the tethering app installed but not up.
    bool ostrivaneMissing() const;
};

} // namespace orv
