#pragma once
// What the battery item needs of the libraries above the battery: the power
// services it feeds (drain monitor, charging signal and resolver, charge
// limit, charging-health warden, energy-mode status) and the Mac's model and
// drawn name with the device overview. The app fills these at start; each
// empty hook means "not there": the item then runs without that service.
// Inline, so a file that includes this header before it fills the hooks at
// static initialisation finds them made.
// Filled in `app/Wiring.cpp`.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Orvelline/battery/BatteryReading.hpp"
#include "Orvelline/battery/DrainReading.hpp"
#include "platform/defaults/Value.hpp"
#include "platform/graphics/Image.hpp"

namespace platform::ui {
class View;
}

namespace orv::BatteryServices {

// ---- power management
inline std::function<void()> startDrainMonitor; // does nothing when running
inline std::function<void()> stopDrainMonitor;
inline std::function<void(bool fromClick)> tickDrainMonitor;
inline std::function<DrainReading()> latestDrain;
// The live charging signal: a registration token, none when it failed.
inline std::function<std::optional<int32_t>(std::function<void()> signalled)> watchCharging;
inline std::function<void(std::optional<int32_t> token)> stopWatchingCharging;
// Whether the Mac charges, correcting a lagging report.
inline std::function<bool(bool reported, bool plugged, int percent)> resolveCharging;
// Runs the power-settings tool (off the main thread only).
inline std::function<std::optional<int>()> chargeLimit;
// Judges the charging health of the battery and hands it to the warden.
inline std::function<void(const MacBattery& mac, std::optional<int> chargeLimit)> considerChargeHealth;
inline std::function<platform::ValueDict()> powerStatus;

// ---- the Mac's model and name
inline std::function<std::optional<std::string>()> macModelName; // none until learnt
inline std::function<std::string()> macModelIdentifier;
inline std::function<std::string()> macSymbol;
// Asks once in the background when the name is not learnt; `learnt` runs on main.
inline std::function<void(std::function<void()> learnt)> resolveMacModel;
// The remote-desktop viewers now.
inline std::function<int()> remoteViewers;
// Whether the name shows at this viewer count, and whether that follows the viewers.
inline std::function<bool(int viewers)> macNameShown;
inline std::function<bool()> macNameFollowsViewers;
// The name drawn for the bar with `leading` points before it.
inline std::function<platform::Image(const std::string& name, double leading)> macNameImage;
// The item image with the name image `gap` to its right (the name alone without one).
inline std::function<platform::Image(const std::optional<platform::Image>& item, const platform::Image& name,
                                     double gap)>
    besideMacName;
// The device overview at a width, with or without its hero.
inline std::function<std::shared_ptr<platform::ui::View>(double width, bool hero)> deviceOverview;

} // namespace orv::BatteryServices
