#include "Orvelline/wifi/InternetRoute.hpp"

#include <map>
#include <mutex>

#include "Orvelline/wifi/RoutePeer.hpp"
#include "Orvelline/wifi/WiFiSpeed.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Workspace.hpp"
#include "platform/wifi/Network.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv {
namespace {

struct InterfaceNames {
    std::optional<std::string> type;
    std::optional<std::string> display;
};

// Interface names by BSD name: filled from the interface table when the
// primary interface is one it does not know, so a steady route costs one
// read of the global state.
struct NameCache {
    std::mutex lock;
    std::map<std::string, InterfaceNames> names;
};

NameCache& nameCache() {
    static NameCache c;
    return c;
}

InterfaceNames namesOf(const std::string& bsd) {
    auto& cache = nameCache();
    std::lock_guard lock(cache.lock);
    if (auto it = cache.names.find(bsd); it != cache.names.end()) return it->second;
    if (const auto list = platform::network::interfaces())
        for (const auto& i : *list)
            if (!i.name.empty()) cache.names[i.name] = {i.type, i.displayName};
    // A name the table does not hold (a tunnel) is not looked for again.
    return cache.names.try_emplace(bsd).first->second;
}

const platform::network::Interface* find(const std::vector<platform::network::Interface>& list,
                                         const std::string& bsd) {
    for (const auto& i : list)
        if (i.name == bsd) return &i;
    return nullptr;
}

bool containsFolded(const std::string& text, const std::string& word) {
    return platform::intl::foldCase(text).find(platform::intl::foldCase(word)) != std::string::npos;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

struct InstalledCache {
    std::mutex lock;
    std::optional<std::pair<double, bool>> at; // (time taken, answer)
};

InstalledCache& installedCache() {
    static InstalledCache c;
    return c;
}

} // namespace

std::string InternetRoute::rawValue(Kind kind) {
    switch (kind) {
    case Kind::wifi: return "wifi";
    case Kind::ethernet: return "ethernet";
    case Kind::thunderbolt: return "thunderbolt";
    case Kind::iphoneUSB: return "iphoneUSB";
    case Kind::vpn: return "vpn";
    case Kind::ostrivane: return "ostrivane";
    case Kind::other: return "other";
    }
    return "other";
}

std::optional<InternetRoute::Kind> InternetRoute::kindNamed(const std::string& raw) {
    for (Kind k : {Kind::wifi, Kind::ethernet, Kind::thunderbolt, Kind::iphoneUSB, Kind::vpn, Kind::ostrivane,
                   Kind::other})
        if (rawValue(k) == raw) return k;
    return std::nullopt;
}

std::optional<InternetRoute> InternetRoute::read(const std::optional<std::string>& wifiBSD) {
    std::optional<platform::network::IPv4Global> global = platform::network::ipv4Global();
    if (!global || !global->primaryInterface) global = platform::network::ipv6Global();
    if (!global || !global->primaryInterface) return std::nullopt;
    InternetRoute route;
    route.bsd = *global->primaryInterface;
    route.gateway = global->router.value_or("");
    const InterfaceNames names = namesOf(route.bsd);
    route.kind = classify(route.bsd, names.type, names.display, wifiBSD);
    if (route.kind == Kind::ethernet) {
        uint64_t bits = ioLinkSpeed(route.bsd).value_or(0);
        if (bits == 0)
            if (const auto stats = linkStats(route.bsd)) bits = stats->baud;
        route.linkMbps = double(bits) / 1'000'000.0;
    }
    if (route.kind == Kind::thunderbolt) route.upstream = RoutePeer::shared().cached(route.gateway);
    route.display = names.display.value_or("");
    return route;
}

InternetRoute::Kind InternetRoute::classify(const std::string& bsd, const std::optional<std::string>& type,
                                            const std::optional<std::string>& display,
                                            const std::optional<std::string>& wifiBSD) {
    if ((wifiBSD && *wifiBSD == bsd) || type == "IEEE80211") return Kind::wifi;
    const std::string shown = display.value_or("");
    if (containsFolded(shown, "Thunderbolt")) return Kind::thunderbolt;
    if (containsFolded(shown, "iPhone")) return Kind::iphoneUSB;
    if (startsWith(bsd, "utun") || startsWith(bsd, "ipsec") || startsWith(bsd, "ppp")) return Kind::vpn;
    if (type == "Ethernet") return Kind::ethernet;
    return Kind::other;
}

std::string InternetRoute::label(const InternetRoute& r, bool onHotspot) {
    switch (r.kind) {
    case Kind::wifi: return onHotspot ? "iPhone hotspot" : "Wi-Fi";
    case Kind::ethernet: return "Ethernet";
    case Kind::thunderbolt:
        return r.upstream && !r.upstream->link.empty() ? "Thunderbolt \u2192 " + r.upstream->link : "Thunderbolt cable";
    case Kind::iphoneUSB: return "iPhone over USB";
    case Kind::vpn: return "VPN";
    case Kind::ostrivane: return "Ostrivane";
    case Kind::other: return r.display.empty() ? r.bsd : r.display;
    }
    return r.bsd;
}

std::string InternetRoute::rateText(const std::optional<CableRate>& rate) {
    if (!rate) return "Measuring\u2026";
    auto [down, up] = WiFiSpeed::ratePair(rate->down, rate->up);
    const auto space = up.rfind(' ');
    if (space != std::string::npos) {
        const std::string unitTail = up.substr(space);
        if (down.size() >= unitTail.size() && down.compare(down.size() - unitTail.size(), unitTail.size(), unitTail) == 0)
            down.erase(down.size() - unitTail.size());
    }
    return "\u2193 " + down + "  \u2191 " + up;
}

std::optional<uint64_t> InternetRoute::ioLinkSpeed(const std::string& bsd) {
    const auto list = platform::network::interfaces();
    if (!list) return std::nullopt;
    const auto* i = find(*list, bsd);
    if (!i || i->linkSpeed == 0) return std::nullopt;
    return i->linkSpeed;
}

std::optional<LinkStats> InternetRoute::linkStats(const std::string& bsd) {
    const auto list = platform::network::interfaces();
    if (!list) return std::nullopt;
    const auto* i = find(*list, bsd);
    if (!i) return std::nullopt;
    return LinkStats{i->baud, i->received64, i->sent64};
}

std::optional<bool> InternetRoute::wifiInPath() const {
    switch (kind) {
    case Kind::wifi:
    case Kind::ostrivane: return true;
    case Kind::ethernet:
    case Kind::iphoneUSB: return false;
    case Kind::thunderbolt: return upstream ? upstream->wifi : std::nullopt;
    case Kind::vpn:
    case Kind::other: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> InternetRoute::reaches() const {
    if (gateway.empty()) return std::nullopt;
    if (kind == Kind::thunderbolt) {
        if (upstream) {
            const std::string name = upstream->model.substr(0, upstream->model.find(" ("));
            if (!name.empty()) return name + " (shared)";
        }
        if (startsWith(gateway, "192.168.2.")) return std::string("Another Mac (shared)");
    }
    return "Router " + gateway;
}

void InternetRoute::forgetForTests() {
    {
        std::lock_guard lock(nameCache().lock);
        nameCache().names.clear();
    }
    std::lock_guard lock(installedCache().lock);
    installedCache().at.reset();
}

std::string CablePaths::rawValue(CablePath path) {
    switch (path) {
    case CablePath::wired: return "wired";
    case CablePath::viaWiredMac: return "viaWiredMac";
    case CablePath::viaWiFiMac: return "viaWiFiMac";
    case CablePath::cableUnknown: return "cableUnknown";
    }
    return "wired";
}

std::optional<CablePath> CablePaths::named(const std::string& raw) {
    for (CablePath p : all)
        if (rawValue(p) == raw) return p;
    return std::nullopt;
}

std::optional<CablePath> CablePaths::of(const std::optional<InternetRoute>& route) {
    if (!route) return std::nullopt;
    if (route->kind == InternetRoute::Kind::ethernet) return CablePath::wired;
    if (route->kind != InternetRoute::Kind::thunderbolt) return std::nullopt;
    // A Thunderbolt path is never taken for wired before the far Mac said so.
    if (!route->upstream || !route->upstream->wifi) return CablePath::cableUnknown;
    return *route->upstream->wifi ? CablePath::viaWiFiMac : CablePath::viaWiredMac;
}

bool Ostrivane::installed() {
    auto& cache = installedCache();
    std::lock_guard lock(cache.lock);
    const double now = platform::Clock::wall();
    if (cache.at && now - cache.at->first >= 0 && now - cache.at->first < 60) return cache.at->second;
    const bool answer = platform::ui::Workspace::urlForApplication(bundleID).has_value();
    cache.at = {now, answer};
    return answer;
}

bool Ostrivane::running() {
    for (const auto& app : platform::ws::WindowServer::shared().runningApps())
        if (app.bundleId == bundleID) return true;
    return false;
}

std::optional<std::string> Ostrivane::tunnel(const std::vector<std::pair<std::string, std::string>>& pairs) {
    for (const auto& [name, address] : pairs)
        if (startsWith(name, "utun") && address == tunnelIPv4) return name;
    return std::nullopt;
}

std::optional<std::string> Ostrivane::tunnelInterface() {
    const auto list = platform::network::addressList();
    if (!list) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& entry : *list)
        if (entry.family == "inet") pairs.emplace_back(entry.name, entry.address);
    return tunnel(pairs);
}

} // namespace orv
