#include "Orvelline/wifi/CableIcon.hpp"

#include "platform/defaults/Defaults.hpp"

namespace orv {
namespace {

constexpr const char* kConnector = "cable.connector.horizontal";
constexpr const char* kBolt = "bolt.horizontal.fill";

std::string connectionFor(InternetRoute::Kind kind) {
    return kind == InternetRoute::Kind::thunderbolt ? kBolt : kConnector;
}

} // namespace

std::string CableIcons::rawValue(CableIcon icon) {
    switch (icon) {
    case CableIcon::standby: return "standby";
    case CableIcon::stacked: return "stacked";
    case CableIcon::stackedCableTop: return "stackedCableTop";
    case CableIcon::connector: return "connector";
    case CableIcon::bolt: return "bolt";
    case CableIcon::network: return "network";
    case CableIcon::wiredGlobe: return "wiredGlobe";
    case CableIcon::wiredMark: return "wiredMark";
    case CableIcon::wiredSolo: return "wiredSolo";
    }
    return "wiredGlobe";
}

std::optional<CableIcon> CableIcons::named(const std::string& raw) {
    for (CableIcon icon : all)
        if (rawValue(icon) == raw) return icon;
    return std::nullopt;
}

CableIcon CableIcons::current() {
    const auto stored = platform::Defaults::standard().getString(key);
    return stored ? named(*stored).value_or(standard) : standard;
}

bool CableIcons::drawsPath(CableIcon icon) {
    return icon == CableIcon::wiredGlobe || icon == CableIcon::wiredMark || icon == CableIcon::wiredSolo;
}

std::string CableIcons::symbol(CableIcon icon, InternetRoute::Kind kind) {
    if (icon == CableIcon::bolt) return connectionFor(kind);
    if (icon == CableIcon::network) return "network";
    return kConnector;
}

std::pair<std::string, std::string> CableIcons::look(CableIcon icon, CablePath path, InternetRoute::Kind kind) {
    const bool viaWiFi = path == CablePath::viaWiFiMac;
    switch (icon) {
    case CableIcon::wiredGlobe: return {viaWiFi ? "wifi" : "globe", connectionFor(kind)};
    case CableIcon::wiredMark:
        if (viaWiFi) return {"wifi", kConnector};
        if (path == CablePath::wired) return {"", "ethernet.mark"};
        return {"ethernet.mark", kBolt};
    case CableIcon::wiredSolo:
        if (viaWiFi) return {"wifi", kConnector};
        return {"", connectionFor(kind)};
    default: return {"wifi", kConnector};
    }
}

} // namespace orv
