#include "Orvelline/items/CombinedSwitch.hpp"

#include "platform/defaults/Defaults.hpp"

namespace orv::CombinedSwitch {

bool isOn() { return platform::Defaults::standard().getBool(key).value_or(false); }

} // namespace orv::CombinedSwitch
