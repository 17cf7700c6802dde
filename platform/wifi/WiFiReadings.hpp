#pragma once
// The Wi-Fi client's link readings and saved profiles as network.json keeps
// them. Internal to platform/wifi.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/wifi/Hotspot.hpp"
#include "platform/wifi/WiFi.hpp"

namespace platform::wifi {

// The saved profiles and the networks in range of a fresh simulated Mac
// joined to `home`.
std::vector<std::string> freshKnownNetworks(const std::string& home);
// What the home network's access point takes, and its profile keeps.
inline constexpr const char* kFreshHomePassword = "harbor-lights-42";
ScanScript freshScanScript(const std::string& home);
// Reads the keys of `w` that are present into `i` (an older file keeps the
// defaults); empty when they read, else why not.
std::string parseReadings(const nlohmann::json& w, Interface& i);
void serializeReadings(const Interface& i, nlohmann::json& w);

// The Instant Hotspot script: a fresh Mac's (a phone named after the person
// whose hotspot is `home`'s owner's), and as network.json keeps it.
HotspotScript freshHotspotScript();
std::string parseHotspotScript(const nlohmann::json& j, HotspotScript& s);
nlohmann::json hotspotScriptJson(const HotspotScript& s);

} // namespace platform::wifi
