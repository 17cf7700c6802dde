#include "Orvelline/wifi/WiFiItem.hpp"

#include "platform/wifi/Network.hpp"
#include "platform/wifi/WiFi.hpp"

namespace orv {

bool WiFiItem::isHotspotAddress(std::string_view ipv4) {
    return ipv4.starts_with("172.20.10.") || ipv4.starts_with("192.0.0.");
}

bool WiFiItem::onIPhoneHotspot() {
    const auto wifi = platform::wifi::defaultInterface();
    const std::string name = wifi && !wifi->name.empty() ? wifi->name : "en0";
    const auto list = platform::network::addressList();
    if (!list) return false;
    for (const auto& entry : *list)
        if (entry.name == name && entry.family == "inet" && isHotspotAddress(entry.address)) return true;
    return false;
}

} // namespace orv
