#include "Orvelline/wifi/WiFiScanner.hpp"

#include <cstdlib>

#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv {
namespace {

constexpr double scanFloorSeconds = 15;

int bandOf(const platform::wifi::ScannedNetwork& n) { return n.channel ? n.channel->band : 0; }

} // namespace

WiFiScanner& WiFiScanner::shared() {
    static const std::shared_ptr<WiFiScanner> scanner = std::make_shared<WiFiScanner>();
    return *scanner;
}

void WiFiScanner::scan() {
    if (scanning) return;
    if (lastScan && platform::Clock::wall() - *lastScan <= scanFloorSeconds) return;
    scanning = true;
    if (onChange) onChange();
    std::weak_ptr<WiFiScanner> weak = weak_from_this();
    platform::dispatchGlobal(platform::QoS::UserInitiated, [weak] {
        auto result = platform::wifi::scanForNetworks();
        platform::MainLoop::post([weak, result = std::move(result)] {
            const auto self = weak.lock();
            if (!self) return;
            self->scanning = false;
            if (result) {
                self->lastScan = platform::Clock::wall();
                self->apply(*result);
            }
            if (self->onChange) self->onChange();
        });
    });
}

void WiFiScanner::loadCached() {
    if (!networks.empty()) return;
    if (auto cached = platform::wifi::cachedScanResults()) apply(*cached);
}

void WiFiScanner::apply(const std::vector<ScannedNetwork>& result) {
    const std::set<std::string> known = knownSSIDs();
    std::vector<WiFiNetwork> found;
    std::map<std::string, ScannedNetwork> preferred, strongest;
    for (const ScannedNetwork& n : result) {
        if (!n.ssid || n.ssid->empty()) continue;
        const std::string& name = *n.ssid;
        bool enterprise = false;
        for (int type : {7, 8, 9, 10, 12}) enterprise = enterprise || n.supportsSecurity(type);
        found.push_back(WiFiNetwork{name, n.rssi, bandOf(n), !n.supportsSecurity(0), enterprise, known.count(name) > 0});
        if (auto it = preferred.find(name); it == preferred.end()) preferred.emplace(name, n);
        else if (prefer(n, it->second)) it->second = n;
        const std::string key = name + "#" + std::to_string(bandOf(n));
        if (auto it = strongest.find(key); it == strongest.end()) strongest.emplace(key, n);
        else if (it->second.rssi < n.rssi) it->second = n;
    }
    namesWithheld = !result.empty() && found.empty();
    networks = std::move(found);
    objects = std::move(preferred);
    byBand = std::move(strongest);
}

std::optional<WiFiScanner::ScannedNetwork> WiFiScanner::object(const std::string& name) const {
    const auto it = objects.find(name);
    if (it == objects.end()) return std::nullopt;
    return it->second;
}

std::optional<WiFiScanner::ScannedNetwork> WiFiScanner::object(const std::string& name, int band) const {
    const auto it = byBand.find(name + "#" + std::to_string(band));
    if (it == byBand.end()) return std::nullopt;
    return it->second;
}

void WiFiScanner::takeKnown(const std::set<std::string>& known) {
    for (auto& n : networks) n.known = known.contains(n.ssid);
}

std::set<std::string> WiFiScanner::knownSSIDs() {
    std::set<std::string> names;
    if (const auto wifi = platform::wifi::defaultInterface())
        for (const auto& n : wifi->knownNetworks)
            if (!n.empty()) names.insert(n);
    return names;
}

bool WiFiScanner::preferBand(int aRSSI, int aBand, int bRSSI, int bBand) {
    const bool aHigh = aBand > 1, bHigh = bBand > 1;
    if (aHigh == bHigh) return aRSSI > bRSSI;
    const int highRSSI = aHigh ? aRSSI : bRSSI;
    if (std::abs(aRSSI - bRSSI) <= 10 && highRSSI >= -71) return aHigh;
    return aRSSI > bRSSI;
}

bool WiFiScanner::prefer(const ScannedNetwork& a, const ScannedNetwork& b) {
    // A sighting without a channel has no band and is never high.
    return preferBand(a.rssi, bandOf(a), b.rssi, bandOf(b));
}

} // namespace orv
