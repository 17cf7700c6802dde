#pragma once
// What the Wi-Fi item's bar picture says: the sentence a screen reader
// speaks for a reading and the system symbol the picture shows.
#include <string>

#include "Orvelline/wifi/CableIcon.hpp"
#include "Orvelline/wifi/WiFiSnapshot.hpp"

namespace orv::WiFiLook {

std::string accessibilityText(const WiFiSnapshot& snapshot);
std::string symbolName(const WiFiSnapshot& snapshot, CableIcon cable);

} // namespace orv::WiFiLook
