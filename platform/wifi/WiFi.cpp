#include "platform/wifi/WiFi.hpp"

#include "platform/privacy/Privacy.hpp"
#include "platform/wifi/NetworkState.hpp"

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
    if (!privacy::isAllowedAndSeen(privacy::Service::Location)) i->ssid.reset();
    return i;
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

bool reset() { return file().reset(); }

std::string lastProblem() { return file().lastProblem(); }

} // namespace platform::wifi
