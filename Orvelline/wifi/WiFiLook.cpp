#include "Orvelline/wifi/WiFiLook.hpp"

#include <cctype>

namespace orv {
namespace {

bool cableCarries(const WiFiSnapshot& s) { return s.route && s.route->isCable(); }

std::string lowerAscii(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::string WiFiLook::accessibilityText(const WiFiSnapshot& s) {
    if (cableCarries(s)) {
        std::string text = "Internet over " + InternetRoute::label(*s.route, false);
        if (s.associated()) text += "; Wi-Fi " + s.ssid.value_or("network") + " on standby";
        return text;
    }
    if (!s.powerOn) return "Wi-Fi off";
    if (!s.associated()) return "Wi-Fi on, not connected";
    const std::string signal = s.ssid.value_or("connected") + ", " + lowerAscii(s.quality()) + " signal";
    if (!s.onHotspot) return "Wi-Fi: " + signal;
    std::string text = "Personal Hotspot: " + signal;
    if (s.ostrivaneUp) text += ", Ostrivane connected";
    else if (s.ostrivaneMissing()) text += ", Ostrivane is off";
    return text;
}

std::string WiFiLook::symbolName(const WiFiSnapshot& s, CableIcon cable) {
    if (cableCarries(s)) return CableIcons::symbol(cable, s.route->kind);
    if (!s.powerOn) return "wifi.slash";
    if (s.associated() && s.onHotspot) return "personalhotspot";
    return "wifi";
}

} // namespace orv
