#pragma once
// Keeps the system's own Wi-Fi icon off the bar while the app's Wi-Fi item
// is there: hides it when the item comes, hides it again when it comes back
// (three times a day at most), and shows it again when the item goes or the
// app quits, never showing an icon the person hid. Main thread only.
#include <optional>

#include <cstdint>

namespace orv::AppleWiFiIcon {

inline constexpr const char* domain = "com.apple.controlcenter";
inline constexpr const char* key = "WiFi";
// True in the standard defaults while the app holds the icon hidden.
inline constexpr const char* hidByUsKey = "wifiHidAppleIcon";

// Control Center's value for the icon (current user and host), when an integer.
std::optional<int64_t> raw();
// Whether a value means shown: none, or the 2 bit set.
bool shows(std::optional<int64_t> value);
bool isVisible();
// The value that shows or hides the icon, starting from `value` (2 when
// none); only the 2 and 8 bits change.
int64_t valueFrom(std::optional<int64_t> value, bool visible);
// Writes the value, restarts Control Center and answers isVisible() read again.
bool setVisible(bool visible);

void yieldToOurs();
void keepHiddenIfOurs();
void restoreIfOurs();

// Tests: a new launch's empty count of automatic hides.
void forgetRehides();

} // namespace orv::AppleWiFiIcon
