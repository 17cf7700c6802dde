#include "Orvelline/battery/BatteryServices.hpp"

namespace orv::BatteryServices {

std::function<void()> startDrainMonitor;
std::function<void()> stopDrainMonitor;
std::function<void(bool)> tickDrainMonitor;
std::function<DrainReading()> latestDrain;
std::function<std::optional<int32_t>(std::function<void()>)> watchCharging;
std::function<void(std::optional<int32_t>)> stopWatchingCharging;
std::function<bool(bool, bool, int)> resolveCharging;
std::function<std::optional<int>()> chargeLimit;
std::function<void(const MacBattery&, std::optional<int>)> considerChargeHealth;
std::function<platform::ValueDict()> powerStatus;

std::function<std::optional<std::string>()> macModelName;
std::function<std::string()> macModelIdentifier;
std::function<std::string()> macSymbol;
std::function<void(std::function<void()>)> resolveMacModel;
std::function<int()> remoteViewers;
std::function<bool(int)> macNameShown;
std::function<bool()> macNameFollowsViewers;
std::function<platform::Image(const std::string&, double)> macNameImage;
std::function<platform::Image(const std::optional<platform::Image>&, const platform::Image&, double)> besideMacName;
std::function<std::shared_ptr<platform::ui::View>(double, bool)> deviceOverview;

} // namespace orv::BatteryServices
