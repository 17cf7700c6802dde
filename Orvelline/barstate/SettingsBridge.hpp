#pragma once
// The hooks that apply a changed setting, filled by the shell at launch:
// the rebuild of the app's own status items, the curtain's sync and rebuild,
// the logo's visibility and the reveal gestures' re-install. Callers run a
// hook when it is set and skip it otherwise. Main thread only.
// Filled in `app/ShellSettings.cpp`, so only in the running app.
#include <functional>
#include <string>

namespace orv::SettingsBridge {

// Recreates the app's own status items at their seats.
inline std::function<void()> rebuildOwnItems;
// Brings the curtain's items in line with its settings and state.
inline std::function<void()> syncHide;
// Recreates the curtain's items (a new divider look shows only then).
inline std::function<void()> rebuildHide;
// Whether the logo is visibly on a menu bar; false before the shell wired it.
inline bool logoNotWired() { return false; }
inline std::function<bool()> logoVisiblyOnBar = logoNotWired;
// Re-installs the reveal gestures after one of their settings changed.
inline std::function<void()> syncReveal;
// Re-sync one readout's item: the clock; the weather; the battery with the
// Bluetooth and Wi-Fi items beside it (its pane holds their settings); the
// metrics. Nothing until the items exist.
inline std::function<void()> syncClock;
inline std::function<void()> syncWeather;
inline std::function<void()> syncBattery;
inline std::function<void()> syncMetrics;
// The Bluetooth item alone and the Wi-Fi item alone, as their switches
// run them; the battery hook runs both after the battery item.
inline std::function<void()> syncBluetooth;
inline std::function<void()> syncWiFi;
// The text the metrics item shows now, for the settings pane's preview; empty
// without an item.
inline std::string noPreview() { return {}; }
inline std::function<std::string()> previewMetrics = noPreview;
// The battery item's preview text; empty without an item.
inline std::function<std::string()> previewBattery = noPreview;
// The same for the weather item.
inline std::function<std::string()> previewWeather = noPreview;
// Opens the settings window on the named pane ("metrics", ...): filled by
// the settings window; until then empty, and an item's gear does nothing.
inline std::function<void(const std::string& pane)> showSettingsPane;
// Re-reads the rules file and restarts the rules' timer.
inline std::function<void()> reloadRules;
// After a combined setting changed: the combined item, then the clock,
// weather, battery and metrics items, and the swap's placement checked later.
inline std::function<void()> syncCombined;

// Runs a hook when it is set; answers whether it was.
inline bool run(const std::function<void()>& hook) {
    if (!hook) return false;
    hook();
    return true;
}

// After settings from another Mac were applied here: every item's switch
// and look. The combined hook comes first, as it re-syncs the combined item
// before the clock, weather, battery and metrics it stands in for: a
// combined switch turned on elsewhere then leaves no readout missing, one
// turned off no combined item beside them. The battery hook follows for the
// Bluetooth and Wi-Fi items beside the battery (the battery's own second
// sync finds nothing to change), then the reveal gestures, the curtain last.
inline void syncAll() {
    run(syncCombined);
    run(syncBattery);
    run(syncReveal);
    run(syncHide);
}

} // namespace orv::SettingsBridge
