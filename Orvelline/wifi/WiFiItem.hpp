#pragma once
// The Wi-Fi status item's rules that the reading and the hotspot list share.
#include <string_view>

namespace orv {

class WiFiItem {
public:
    // Whether an IPv4 address is one a phone's Personal Hotspot hands out
    // (172.20.10.x, or 192.0.0.x on newer phones).
    static bool isHotspotAddress(std::string_view ipv4);
    // Whether the Wi-Fi interface holds such an address.
    static bool onIPhoneHotspot();
};

} // namespace orv
