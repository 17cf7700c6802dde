#pragma once
// The reseat remote verb: puts back the seats the system dropped, seeds the
// ladder, clears the notch, rebuilds the app's own items and reads them back.
#include <string>
#include <vector>

#include "Orvelline/census/PlacedItem.hpp"

namespace orv::RemoteReseat {

inline constexpr double notchMargin = 14;
inline constexpr double settleSeconds = 1.5;

struct Report {
    std::string text;
    bool measured = false; // at least one own item was read
    bool landed = false;   // measured, and none is off the bar
};

// The sentence about the own items of a census, in census order; an own item
// off every bar or at x 2 or less counts as off the bar. Items that take no
// room and a divider stretched by a collapse are left out. With `concealing`
// (macOS 27: the toggle and divider take no room) a census that read the bar
// but no own item means the logo itself is not on the bar.
Report report(const std::vector<PlacedItem>& census, bool concealing = false);

// Registers the handler. Without the own-item rebuild (SettingsBridge) the
// verb refuses at once and changes nothing.
void armVerb();

} // namespace orv::RemoteReseat
