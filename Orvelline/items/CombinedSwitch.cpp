#include "Orvelline/items/CombinedSwitch.hpp"

#include "platform/defaults/Defaults.hpp"

namespace orv::CombinedSwitch {

bool isOn() { return platform::Defaults::standard().getBool(key).value_or(false); }

bool replaces(std::string_view readout) {
    return readout == "clock" || readout == "weather" || readout == "battery" || readout == "metrics";
}

} // namespace orv::CombinedSwitch
