#pragma once
// The idle gate every synthetic input of the app passes unless the person
// asked for it: the seconds since the person's last input against a floor.
#include "Orvelline/barstate/BarServices.hpp"

namespace orv::ItemDrag {

// Seconds without input after which unasked work that disturbs the bar may run.
inline constexpr double idleFloor = BarServices::inputIdleFloor;

// Seconds since the person's last input: the least of the seconds since the
// last mouse move, left mouse press, key press and scroll. The app's own
// synthetic events count too, as on the platform.
double secondsSinceLastInput();

inline bool mayPostSyntheticInput(bool userInitiated, double idleSeconds, double floor) {
    return userInitiated || idleSeconds >= floor;
}

} // namespace orv::ItemDrag
