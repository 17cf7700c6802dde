#include "Orvelline/wifi/WiFiItem.hpp"

namespace orv {

bool WiFiItem::isHotspotAddress(std::string_view ipv4) {
    return ipv4.starts_with("172.20.10.") || ipv4.starts_with("192.0.0.");
}

} // namespace orv
