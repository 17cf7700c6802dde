#pragma once
// The preferences the window server reads and writes on behalf of apps:
// stored positions and visibility in each owner's domain, the global item
// spacing, and Control Center's visibility bits. Writes go through the
// defaults facility's lock and atomic replace, so neither the app nor the
// window server loses keys.
#include <optional>
#include <string>
#include <utility>

namespace platform::ws::prefs {

inline const std::string kPositionPrefix = "NSStatusItem Preferred Position ";
inline const std::string kVisiblePrefix = "NSStatusItem Visible ";

std::optional<double> storedPosition(const std::string& bundleId, const std::string& autosave);
void writePosition(const std::string& bundleId, const std::string& autosave, double value);
void removePosition(const std::string& bundleId, const std::string& autosave);
std::optional<bool> storedVisible(const std::string& bundleId, const std::string& autosave);
void writeVisible(const std::string& bundleId, const std::string& autosave, bool visible);

// (spacing, padding) from the current host's global domain; unset or
// unusable values give 12 and 6.
std::pair<double, double> spacing();

// Control Center's bits ("WiFi", "Battery", ...) in its current-host domain.
bool controlCenterShows(const std::string& module);
void hideControlCenterModule(const std::string& module); // clears bit 2, sets bit 8
// Writes the module's bits to read `shown` when they read otherwise.
void putControlCenterModule(const std::string& module, bool shown);

// Seeds a number into a domain (the embedded defaults); keeps an existing
// value unless asked to overwrite.
void seedNumber(const std::string& domain, const std::string& key, double value, bool currentHost, bool overwrite);

} // namespace platform::ws::prefs
