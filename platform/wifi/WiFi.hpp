#pragma once
// The Wi-Fi client of the simulated Mac ($ORV_SIMMAC/network.json): the
// default interface and the network it is joined to. As on the platform, the
// network's name reads as absent unless this process holds the Location grant.
#include <optional>
#include <string>

namespace platform::wifi {

struct Interface {
    std::string name = "en0";
    bool powerOn = true;
    std::optional<std::string> ssid; // joined network; absent when not associated
};

// The default interface as this process sees it; absent when the Mac has none.
std::optional<Interface> defaultInterface();
// The same as the simulated Mac holds it, the name never hidden (simmac).
std::optional<Interface> machineInterface();
// The joined network's name: absent with no interface, power off, no network,
// or without the Location grant.
std::optional<std::string> currentSSID();

// Scripting (simmac, tests).
bool setNetwork(const std::optional<std::string>& ssid);
bool setInterfacePresent(bool present);
bool setPower(bool on);
bool reset();
std::string lastProblem();

} // namespace platform::wifi
