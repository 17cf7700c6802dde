#include "platform/wifi/WiFi.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/ThreadSleep.hpp"
#include "platform/wifi/NetworkState.hpp"
#include "platform/wifi/WiFiReadings.hpp"

namespace platform::wifi {
namespace {

using netstate::NetworkState;

simstate::StateFile<NetworkState>& file() { return netstate::file(); }

// A change of the Wi-Fi client, written with the addresses and routes the
// link then owns.
bool changeLink(const std::function<bool(NetworkState&)>& change) {
    return file().mutate([&](NetworkState& s) {
        if (!change(s)) return false;
        netstate::settleWiFiLink(s);
        return true;
    });
}

// How long after its power came back the radio joins its last network.
constexpr double kRejoinSeconds = 2;
constexpr double kAssociationSeconds = 1;

int bandOf(const ScannedNetwork& n) { return n.channel ? n.channel->band : 0; }

// The link takes what the radio reports of the sighting it joined.
void takeLink(Interface& i, const ScannedNetwork& n) {
    i.ssid = n.ssid;
    i.lastNetwork = n.ssid;
    i.rejoinAt.reset();
    i.rssi = n.rssi;
    i.channel = n.channel;
    i.security = n.securityTypes.empty() ? 0 : n.securityTypes.front();
}

bool rejoinDue(const Interface& i, double now) { return i.powerOn && !i.ssid && i.rejoinAt && *i.rejoinAt <= now; }

void rejoin(Interface& i, double now) {
    i.rejoinAt.reset();
    if (!i.lastNetwork) return;
    if (auto seen = settlingSighting(i.scanScript, *i.lastNetwork, now)) takeLink(i, *seen);
}

void powerTo(Interface& i, bool on, double now) {
    if (!on) {
        if (i.ssid) i.lastNetwork = i.ssid;
        i.ssid.reset();
        i.rejoinAt.reset();
    } else if (!i.powerOn && !i.ssid && i.lastNetwork) {
        i.rejoinAt = now + kRejoinSeconds;
    }
    i.powerOn = on;
}

} // namespace

std::optional<Interface> machineInterface() {
    auto s = file().read();
    if (!s) return std::nullopt;
    const double now = Clock::wall();
    if (s->wifi && rejoinDue(*s->wifi, now)) {
        // The rejoin happens when someone next looks, so every process sees it.
        (void)changeLink([&](NetworkState& st) {
            if (!st.wifi || !rejoinDue(*st.wifi, now)) return false;
            rejoin(*st.wifi, now);
            return true;
        });
        s = file().read();
        if (!s) return std::nullopt;
    }
    return s->wifi;
}

WiFiError wifiError(int code) {
    return {code, "The operation couldn\u2019t be completed. (com.apple.coreWLAN.error error " + std::to_string(code) + ".)"};
}

std::optional<ScannedNetwork> settlingSighting(const ScanScript& script, const std::string& ssid, double now) {
    std::optional<ScannedNetwork> best;
    for (const auto& seen : script.sightings) {
        if (!seen.seenAt(now) || seen.network.ssid != ssid) continue;
        const ScannedNetwork& n = seen.network;
        if (!best) {
            best = n;
            continue;
        }
        const bool high = bandOf(n) > 1, bestHigh = bandOf(*best) > 1;
        bool better = n.rssi > best->rssi;
        if (high != bestHigh) {
            const int highRSSI = high ? n.rssi : best->rssi;
            if (std::abs(n.rssi - best->rssi) <= 10 && highRSSI >= -71) better = high;
        }
        if (better) best = n;
    }
    return best;
}

std::optional<WiFiError> associate(const ScannedNetwork& network, const std::optional<std::string>& password) {
    const auto before = machineInterface();
    if (!before) return wifiError(-3900);
    const std::string name = network.ssid.value_or("");
    const JoinScript* scripted = nullptr;
    for (const auto& j : before->joinScripts)
        if (j.ssid == name && (!j.band || *j.band == bandOf(network)) && (!j.password || j.password == password)) {
            scripted = &j;
            break;
        }
    platform::sleepThread(scripted ? scripted->delay : kAssociationSeconds);
    std::optional<WiFiError> error;
    const std::optional<int> scriptedCode = scripted ? scripted->code : std::nullopt;
    const bool scriptedJoin = scripted && !scripted->code;
    if (!changeLink([&](NetworkState& s) {
            if (!s.wifi) return false;
            Interface& i = *s.wifi;
            if (!i.powerOn) {
                error = wifiError(-3900);
                return false;
            }
            if (scriptedCode) {
                error = wifiError(*scriptedCode);
                return false;
            }
            // The access point of the object: a sighting in range on its channel.
            const double now = Clock::wall();
            const ScanScript::Sighting* ap = nullptr;
            for (const auto& seen : i.scanScript.sightings)
                if (seen.seenAt(now) && seen.network.ssid == network.ssid && seen.network.channel == network.channel &&
                    (!ap || seen.network.rssi > ap->network.rssi))
                    ap = &seen;
            if (!ap) {
                error = wifiError(-3905);
                return false;
            }
            const bool open = ap->network.securityTypes.empty() || ap->network.supportsSecurity(0);
            if (!scriptedJoin && !open && (!password || !ap->password || *password != *ap->password)) {
                error = wifiError(-3924);
                return false;
            }
            takeLink(i, ap->network);
            // As the system does, a network joined is saved with what it took to join it.
            if (std::find(i.knownNetworks.begin(), i.knownNetworks.end(), name) == i.knownNetworks.end())
                i.knownNetworks.push_back(name);
            i.profilePasswords[name] = password.value_or("");
            return true;
        }) &&
        !error)
        error = wifiError(-3900);
    return error;
}

std::optional<WiFiError> switchPower(bool on) {
    std::optional<WiFiError> error;
    const double now = Clock::wall();
    bool present = true;
    (void)changeLink([&](NetworkState& s) {
        if (!s.wifi) return present = false;
        if (s.wifi->powerRefusal) {
            error = WiFiError{-3930, *s.wifi->powerRefusal};
            return false;
        }
        // Scripted to stay off: the call goes through and nothing comes on.
        if (on && s.wifi->staysOff && !s.wifi->powerOn) return false;
        powerTo(*s.wifi, on, now);
        return true;
    });
    if (!present) error = wifiError(-3900);
    return error;
}

bool joinWithProfile(const std::string& interfaceName, const std::string& ssid) {
    const double now = Clock::wall();
    return changeLink([&](NetworkState& s) {
        if (!s.wifi || s.wifi->name != interfaceName || !s.wifi->powerOn) return false;
        Interface& i = *s.wifi;
        const bool saved = std::find(i.knownNetworks.begin(), i.knownNetworks.end(), ssid) != i.knownNetworks.end();
        if (!saved || !i.profilePasswords.contains(ssid)) return false;
        const auto seen = settlingSighting(i.scanScript, ssid, now);
        if (!seen) return false;
        takeLink(i, *seen);
        return true;
    });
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
    return changeLink([&](NetworkState& s) {
        if (!s.wifi) s.wifi = Interface{};
        s.wifi->ssid = ssid;
        return true;
    });
}

bool setInterfacePresent(bool present) {
    return changeLink([&](NetworkState& s) {
        if (present && !s.wifi) s.wifi = Interface{};
        if (!present) s.wifi.reset();
        return true;
    });
}

bool setPower(bool on) {
    const double now = Clock::wall();
    return changeLink([&](NetworkState& s) {
        if (!s.wifi) return false;
        powerTo(*s.wifi, on, now);
        return true;
    });
}

bool changeInterface(const std::function<void(Interface&)>& change) {
    return changeLink([&](NetworkState& s) {
        if (!s.wifi) return false;
        change(*s.wifi);
        return true;
    });
}

bool reset() { return file().reset(); }

std::string lastProblem() { return file().lastProblem(); }

} // namespace platform::wifi
