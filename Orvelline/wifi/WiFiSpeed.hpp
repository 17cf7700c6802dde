#pragma once
// The live speed readout beside the Wi-Fi fan: where it shows (a mode and a
// list of network names in the standard defaults), how two samples of an
// interface's byte counters become bytes moved, and how two rates are
// written with one unit.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv {

enum class WiFiSpeedMode { off, always, only, except };

namespace WiFiSpeedModes {

inline constexpr WiFiSpeedMode all[] = {WiFiSpeedMode::off, WiFiSpeedMode::always, WiFiSpeedMode::only,
                                        WiFiSpeedMode::except};
std::string rawValue(WiFiSpeedMode mode);
// Exact raw values only.
std::optional<WiFiSpeedMode> fromRawValue(const std::string& raw);
std::string title(WiFiSpeedMode mode);
std::string note(WiFiSpeedMode mode);

} // namespace WiFiSpeedModes

namespace WiFiSpeed {

inline constexpr const char* modeKey = "wifiSpeedMode";
inline constexpr const char* networksKey = "wifiSpeedNetworks";
inline constexpr const char* onHotspotKey = "wifiSpeedOnHotspot";
// Bytes per second beyond which a counter delta is not believed.
inline constexpr uint64_t maxPlausibleBytesPerSecond = 250'000'000;

// The stored mode; missing or unknown reads off.
WiFiSpeedMode mode();
// The stored list as stored; missing or malformed reads empty.
std::vector<std::string> networks();
// The settings field's text to names: split at commas, trimmed, empty and
// repeated names (as norm() matches them) dropped, the first as typed.
std::vector<std::string> parse(const std::string& text);
// Whether the readout runs.
bool shows(WiFiSpeedMode mode, const std::optional<std::string>& ssid, bool associated,
           const std::vector<std::string>& list, bool onHotspot, bool showOnHotspot);
// Bytes moved from the older counter to the newer one: a smaller newer value
// is a 32-bit wrap only when the older one was above 3 GiB and the wrapped
// delta is at most maxBytes, else a reset (0).
uint64_t delta(uint64_t newer, uint64_t older, uint64_t maxBytes = std::numeric_limits<uint64_t>::max());
// The interface's link-level byte counters now as (received, sent), 32 bits
// wide as the system keeps them; none when the interface is absent or the
// network cannot be read.
std::optional<std::pair<uint64_t, uint64_t>> counters(const std::string& interface);
// Two rates in bytes per second as (down, up) texts with one unit.
std::pair<std::string, std::string> ratePair(double down, double up);

} // namespace WiFiSpeed

} // namespace orv
