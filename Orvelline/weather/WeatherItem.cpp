#include "Orvelline/weather/WeatherItem.hpp"

#include "Orvelline/items/BarText.hpp"
#include "Orvelline/items/CombinedSwitch.hpp"
#include "Orvelline/profiles/DisplayReadouts.hpp"

namespace orv::WeatherItem {

platform::TextAttributes barTitleAttributes() { return BarText::attributes(); }

bool switchedOn() { return DisplayReadouts::isOn("weatherEnabled", true) && !CombinedSwitch::isOn(); }

bool isEnabled() { return false; }

} // namespace orv::WeatherItem
