#pragma once
// The bridge to the companion app, which connects and disconnects devices
// and switches Bluetooth power when handed a "sallowmere://bluetooth" link,
// and announces what it did. This app never connects a device itself.
#include <optional>
#include <string>

namespace orv::BrevantoBluetooth {

// "sallowmere://bluetooth?do=<verb>[&address=…][&name=…][&on=1|0]": the
// address lower-cased with "-" for ":", every query byte outside RFC 3986's
// unreserved set percent-encoded, so a name a device chose for itself
// ("x&do=power&on=0") can add no item. None when no link can be formed.
std::optional<std::string> url(const std::string& verb, const std::optional<std::string>& address = std::nullopt,
                               const std::optional<std::string>& name = std::nullopt,
                               std::optional<bool> on = std::nullopt);
// Whether an installed app opens the companion's links; asked afresh on
// every read.
bool isInstalled();
// The notice the companion posts after it acted ("ok", "address").
inline constexpr const char* changed = "com.zentrova.sallowmere.bluetooth.changed";

} // namespace orv::BrevantoBluetooth
