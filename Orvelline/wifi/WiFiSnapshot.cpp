#include "Orvelline/wifi/WiFiSnapshot.hpp"

#include <cmath>

#include "Orvelline/wifi/FixedText.hpp"
#include "Orvelline/wifi/WiFiItem.hpp"
#include "platform/wifi/WiFi.hpp"

namespace orv {

WiFiSnapshot WiFiSnapshot::read() {
    WiFiSnapshot s;
    const auto wifi = platform::wifi::defaultInterface();
    if (!wifi) return s;
    s.hasInterface = true;
    if (!wifi->name.empty()) s.interfaceName = wifi->name;
    s.powerOn = wifi->powerOn;
    // The route is read with the radio off too: a cable still shows.
    if (!s.powerOn) {
        s.route = InternetRoute::read(s.interfaceName);
        return s;
    }
    s.rssi = wifi->rssi;
    s.noise = wifi->noise;
    s.rateMbps = wifi->txRate;
    if (wifi->channel) {
        s.bandRaw = wifi->channel->band;
        s.channel = wifi->channel->number;
        s.widthRaw = wifi->channel->width;
    }
    if (s.rssi < 0) {
        s.phyRaw = wifi->phy;
        s.securityRaw = wifi->security;
    }
    s.ssid = wifi->ssid;
    s.onHotspot = s.rssi < 0 && WiFiItem::onIPhoneHotspot();
    s.route = InternetRoute::read(s.interfaceName);
    s.ostrivaneInstalled = Ostrivane::installed();
    if (const auto tunnel = Ostrivane::tunnelInterface()) {
        s.ostrivaneUp = Ostrivane::running();
        if (s.ostrivaneUp && s.route && s.route->bsd == *tunnel) s.route->kind = InternetRoute::Kind::ostrivane;
    }
    return s;
}

double WiFiSnapshot::bars(int rssi) {
    if (rssi < -80) return 0.01;
    if (rssi < -70) return 0.34;
    if (rssi < -60) return 0.67;
    return 1.0;
}

std::string WiFiSnapshot::quality(int rssi) {
    if (rssi < -75) return "Weak";
    if (rssi < -67) return "Fair";
    if (rssi < -55) return "Good";
    return "Excellent";
}

int WiFiSnapshot::step(int rssi) {
    if (rssi >= 0) return rssi;
    if (rssi <= -81) return -81;
    if (rssi <= -76) return -76;
    if (rssi <= -71) return -71;
    if (rssi <= -68) return -68;
    if (rssi <= -61) return -61;
    if (rssi <= -56) return -56;
    return -1;
}

std::optional<std::string> WiFiSnapshot::bandName(int band) {
    switch (band) {
    case 1: return "2.4 GHz";
    case 2: return "5 GHz";
    case 3: return "6 GHz";
    default: return std::nullopt;
    }
}

std::optional<std::string> WiFiSnapshot::widthName(int width) {
    switch (width) {
    case 1: return "20 MHz";
    case 2: return "40 MHz";
    case 3: return "80 MHz";
    case 4: return "160 MHz";
    default: return std::nullopt;
    }
}

std::optional<std::string> WiFiSnapshot::generationName(int phy, int band) {
    switch (phy) {
    case 1: return "802.11a";
    case 2: return "802.11b";
    case 3: return "802.11g";
    case 4: return "Wi-Fi 4 \u00b7 802.11n";
    case 5: return "Wi-Fi 5 \u00b7 802.11ac";
    case 6: return band == 3 ? "Wi-Fi 6E \u00b7 802.11ax" : "Wi-Fi 6 \u00b7 802.11ax";
    case 7: return "Wi-Fi 7 \u00b7 802.11be";
    default: return std::nullopt;
    }
}

std::optional<std::string> WiFiSnapshot::securityName(std::optional<int> raw) {
    static const char* const names[16] = {
        "Open",       "WEP",        "WPA Personal",  "WPA Personal",    "WPA2 Personal", "WPA2 Personal",
        "WEP",        "Enterprise", "Enterprise",    "Enterprise",      "Enterprise",    "WPA3 Personal",
        "WPA3 Enterprise", "WPA3 Personal", "Enhanced Open", "Enhanced Open",
    };
    if (!raw || *raw < 0 || *raw > 15) return std::nullopt;
    return names[*raw];
}

std::optional<std::string> WiFiSnapshot::bandDetail() const {
    auto name = band();
    if (!name) return std::nullopt;
    if (channel) return *name + " \u00b7 channel " + std::to_string(*channel);
    return name;
}

std::string WiFiSnapshot::linkRate(double mbps) {
    // Links are rated in bits, as the router's box and the system say.
    if (mbps >= 999.5) {
        std::string g = wifitext::fixed(mbps / 1000, 2);
        while (g.back() == '0') g.pop_back();
        if (g.back() == '.') g.pop_back();
        return g + " Gb/s";
    }
    if (mbps >= 10) return std::to_string(std::llround(mbps)) + " Mb/s";
    return wifitext::fixed(std::max(0.0, mbps), 1) + " Mb/s";
}

namespace {

bool overCable(const std::optional<InternetRoute>& route) {
    using K = InternetRoute::Kind;
    return route && (route->kind == K::ethernet || route->kind == K::thunderbolt || route->kind == K::iphoneUSB);
}

} // namespace

std::optional<std::string> WiFiSnapshot::internetLabel() const {
    if (ostrivaneUp && onHotspot) return "iPhone via Ostrivane";
    if (!route) return std::nullopt;
    if (ostrivaneUp && route->kind == InternetRoute::Kind::ostrivane) return "Ostrivane";
    return InternetRoute::label(*route, onHotspot);
}

bool WiFiSnapshot::standby() const { return associated() && overCable(route); }

bool WiFiSnapshot::ostrivaneMissing() const {
    return associated() && onHotspot && ostrivaneInstalled && !ostrivaneUp && !overCable(route);
}

} // namespace orv
