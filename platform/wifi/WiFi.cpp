#include "platform/wifi/WiFi.hpp"

#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/ThreadSleep.hpp"
#include "platform/wifi/NetworkState.hpp"
#include "platform/wifi/WiFiReadings.hpp"

namespace platform::wifi {
namespace {

using netstate::NetworkState;

simstate::StateFile<NetworkState>& file() { return netstate::file(); }

} // namespace

std::optional<Interface> machineInterface() {
    auto s = file().read();
    if (!s) return std::nullopt;
    return s->wifi;
}

std::optional<Interface> defaultInterface() {
    auto i = machineInterface();
    if (!i) return std::nullopt;
    if (!i->powerOn || !i->ssid || i->ssid->empty()) {
        // Off or not joined: the radio reports no link.
        i->ssid.reset();
        i->rssi = 0;
        i->noise = 0;
        i->txRate = 0;
        i->channel.reset();
        i->phy = 0;
        i->security.reset();
    }
    if (!privacy::isAllowedAndSeen(privacy::Service::Location)) i->ssid.reset();
    i->scanScript = {}; // the simulated Mac's own script, not the radio's
    return i;
}

namespace {

std::vector<ScannedNetwork> asSeenByThisProcess(std::vector<ScannedNetwork> found) {
    if (!privacy::isAllowedAndSeen(privacy::Service::Location))
        for (auto& n : found) n.ssid.reset();
    return found;
}

} // namespace

std::optional<std::vector<ScannedNetwork>> scanForNetworks(const std::optional<std::string>& name) {
    const auto before = machineInterface();
    if (!before) return std::nullopt;
    platform::sleepThread(before->scanScript.delay);
    std::optional<std::vector<ScannedNetwork>> found;
    // Counted, and the result kept as the cached one, in one write.
    if (!file().mutate([&](NetworkState& s) {
            if (!s.wifi) return false;
            ScanScript& script = s.wifi->scanScript;
            ++script.asked;
            if (script.fail) return true;
            found.emplace();
            const double now = Clock::wall();
            for (const auto& seen : script.sightings)
                if (seen.seenAt(now) && (!name || seen.network.ssid == name)) found->push_back(seen.network);
            script.lastResult = found;
            return true;
        }))
        return std::nullopt;
    if (!found) return std::nullopt;
    return asSeenByThisProcess(std::move(*found));
}

std::optional<std::vector<ScannedNetwork>> cachedScanResults() {
    const auto i = machineInterface();
    if (!i) return std::nullopt;
    if (i->scanScript.lastResult) return asSeenByThisProcess(*i->scanScript.lastResult);
    std::vector<ScannedNetwork> sightings;
    const double now = Clock::wall();
    for (const auto& seen : i->scanScript.sightings)
        if (seen.seenAt(now)) sightings.push_back(seen.network);
    return asSeenByThisProcess(std::move(sightings));
}

bool ScannedNetwork::supportsSecurity(int type) const {
    for (int t : securityTypes)
        if (t == type) return true;
    return false;
}

std::optional<std::string> currentSSID() {
    auto i = defaultInterface();
    if (!i || !i->powerOn || !i->ssid || i->ssid->empty()) return std::nullopt;
    return i->ssid;
}

bool setNetwork(const std::optional<std::string>& ssid) {
    return file().mutate([&](NetworkState& s) {
        if (!s.wifi) s.wifi = Interface{};
        s.wifi->ssid = ssid;
        return true;
    });
}

bool setInterfacePresent(bool present) {
    return file().mutate([&](NetworkState& s) {
        if (present && !s.wifi) s.wifi = Interface{};
        if (!present) s.wifi.reset();
        return true;
    });
}

bool setPower(bool on) {
    return file().mutate([&](NetworkState& s) {
        if (!s.wifi) return false;
        s.wifi->powerOn = on;
        return true;
    });
}

bool changeInterface(const std::function<void(Interface&)>& change) {
    return file().mutate([&](NetworkState& s) {
        if (!s.wifi) return false;
        change(*s.wifi);
        return true;
    });
}

bool reset() { return file().reset(); }

std::string lastProblem() { return file().lastProblem(); }

} // namespace platform::wifi
