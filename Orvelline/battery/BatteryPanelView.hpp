#pragma once
// The battery panel's naming and captions, which the battery item, its self
// test and the Bluetooth item use too.
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/battery/BatteryHistory.hpp"
#include "Orvelline/battery/BatteryReading.hpp"
#include "Orvelline/battery/DrainReading.hpp"
#include "Orvelline/panels/HoverRow.hpp"
#include "platform/ui/View.hpp"

namespace orv {

// The battery item's dropdown: a snapshot of one reading, built once when
// the panel opens: the Mac's charge (beside its one or two lowest
// accessories), what the power does now, what drains it, the battery's
// condition, the last 48 hours, the other connected accessories and the
// footer's "Refresh" and "Battery Settings…".
class BatteryPanelView : public platform::ui::View {
public:
    BatteryPanelView(const BatteryReading& reading, const BatteryHistory::History& history, const DrainReading& drain,
                     double width, std::weak_ptr<void> target, PanelSelector settingsAction,
                     PanelSelector refreshAction);

    // The part after "'s " (or "’s "): "Test User’s AirPods Pro 3" reads "AirPods Pro 3".
    static std::string shortName(const std::string& name);
    // "Battery not read just now" for a laptop, "On wall power" for any other Mac.
    static std::string noBatteryCaption(const std::string& symbol);
    // At most two connected accessories with a level, lowest first, charging
    // cases left out unless only cases remain.
    static std::vector<BTDevice> heroDevices(const BatteryReading& reading);
    // The short name without its trailing radio code, unless another of
    // `among` shares that name.
    static std::string heroName(const BTDevice& device, const std::vector<BTDevice>& among);
    // The levels text and the case or charging state, " · " apart; "Connected" when both are empty.
    static std::string deviceCaption(const std::string& levels, bool charging, bool inCase,
                                     const std::optional<std::string>& part);
};

} // namespace orv
