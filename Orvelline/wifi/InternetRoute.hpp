#pragma once
// The primary internet route: what carries the internet (Wi-Fi, a cable, a
// phone over USB, a VPN, the tethering app) and, past a Thunderbolt cable,
// what the Mac at the gateway said of its own route. Read from the
// simulated Mac's global network state and interface table; the snapshot
// holds one and compares it whole.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv {

// What the Mac at the far end of a cable reported about its own route.
struct PeerPath {
    std::optional<bool> wifi; // absent when it cannot tell (behind a VPN)
    std::string link;         // "Ethernet", "Wi-Fi", ...
    std::string model;
    bool operator==(const PeerPath&) const = default;
};

// Traffic measured over a cable, bytes per second.
struct CableRate {
    double down = 0;
    double up = 0;
    bool operator==(const CableRate&) const = default;
};

struct LinkStats {
    uint64_t baud = 0; // bits per second
    uint64_t rx = 0;   // bytes received
    uint64_t tx = 0;   // bytes sent
};

struct InternetRoute {
    enum class Kind { wifi, ethernet, thunderbolt, iphoneUSB, vpn, ostrivane, other };

    Kind kind = Kind::other;
    std::string bsd;
    std::string display;
    double linkMbps = 0; // measured for ethernet only
    std::string gateway;
    std::optional<PeerPath> upstream; // thunderbolt only, once the far Mac answered

    bool operator==(const InternetRoute&) const = default;

    static std::string rawValue(Kind kind);
    static std::optional<Kind> kindNamed(const std::string& raw);

    // The primary route now; none without a primary interface. Any thread.
    static std::optional<InternetRoute> read(const std::optional<std::string>& wifiBSD);
    static Kind classify(const std::string& bsd, const std::optional<std::string>& type,
                         const std::optional<std::string>& display, const std::optional<std::string>& wifiBSD);
    // The route in plain words ("Wi-Fi", "Thunderbolt → Ethernet", ...).
    static std::string label(const InternetRoute& route, bool onHotspot);
    // "Measuring…" without a rate, else "↓ 84.7  ↑ 90.5 MB/s".
    static std::string rateText(const std::optional<CableRate>& rate);
    // The registry's link speed in bits per second; none for an unknown
    // interface or a speed of 0.
    static std::optional<uint64_t> ioLinkSpeed(const std::string& bsd);
    // The interface's 64-bit record; none for an unknown interface.
    static std::optional<LinkStats> linkStats(const std::string& bsd);

    bool isCable() const { return kind == Kind::ethernet || kind == Kind::thunderbolt; }
    // Whether Wi-Fi lies in the path to the internet; absent when the route
    // cannot tell (a VPN, another kind, a cable whose far Mac has not answered).
    std::optional<bool> wifiInPath() const;
    // What sits at the far end of the cable ("Mac Studio (shared)",
    // "Router 192.168.1.254"); none without a gateway.
    std::optional<std::string> reaches() const;

    // The interface names and the installed answer a fresh process has not read yet.
    static void forgetForTests();
};

// What lies past a cable, which decides how the bar draws a wired route.
enum class CablePath { wired, viaWiredMac, viaWiFiMac, cableUnknown };

namespace CablePaths {
inline constexpr CablePath all[] = {CablePath::wired, CablePath::viaWiredMac, CablePath::viaWiFiMac,
                                    CablePath::cableUnknown};
std::string rawValue(CablePath path);
std::optional<CablePath> named(const std::string& raw);
std::optional<CablePath> of(const std::optional<InternetRoute>& route);
// Only a far Mac on Wi-Fi has the fan drawn beside the cable.
inline bool drawsFan(CablePath p) { return p == CablePath::viaWiFiMac; }
inline bool noWiFi(CablePath p) { return p == CablePath::wired || p == CablePath::viaWiredMac; }
} // namespace CablePaths

// The iPhone-tethering app: whether it is installed and running, and its tunnel.
namespace Ostrivane {
inline constexpr const char* bundleID = "com.kelvaroduvrenne.ostrivane.mac";
inline constexpr const char* tunnelIPv4 = "198.18.0.1";
// Asks the workspace at most once a minute.
bool installed();
bool running();
// The first "utun" interface holding exactly the tunnel address.
std::optional<std::string> tunnel(const std::vector<std::pair<std::string, std::string>>& pairs);
std::optional<std::string> tunnelInterface();
} // namespace Ostrivane

} // namespace orv
