#pragma once
// Whether the system's own Bluetooth icon shows in the menu bar: the flag
// bits of "Bluetooth" in Control Center's preferences for this user and
// host, 2 for shown and 8 for hidden; every other bit is left as it is.
// Unset reads hidden.
#include <cstdint>
#include <optional>

namespace orv::AppleBluetoothIcon {

std::optional<int64_t> raw();
bool shows(std::optional<int64_t> value);
bool isVisible();
// The value to store: showing sets 2 and clears 8 unless 2 is set already;
// hiding a shown value clears 2 and sets 8. Unset counts as 8.
int64_t value(std::optional<int64_t> current, bool visible);
// Stores the wanted state, restarts Control Center so that it rereads it,
// and answers what it holds afterwards. Only a person's switch in the
// running app calls this: it signals Control Center.
bool setVisible(bool visible);

} // namespace orv::AppleBluetoothIcon
