#pragma once
// The weather's status item: so far what the clock shares with it (the
// bar title's look) and whether it runs.
#include "platform/graphics/Text.hpp"

namespace orv::WeatherItem {

// The bar title's attributes: the shared bar text in the label colour, so
// the temperature the clock carries sits on the clock's line.
platform::TextAttributes barTitleAttributes();

// Whether the person wants the weather: its readout switch ("weatherEnabled",
// on unless set) and the combined item off.
bool switchedOn();
// Whether the item runs. No item is put on the bar yet, so no walk can hold
// it and the overflow is never claimed.
bool isEnabled();

} // namespace orv::WeatherItem
