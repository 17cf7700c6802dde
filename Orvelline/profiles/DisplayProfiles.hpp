#pragma once
// Display setups: the UUIDs of the physical screens connected now (virtual
// remote-desktop displays left out), which tell whether the laptop screen is
// the only display.
#include <cstdint>
#include <string>
#include <vector>

namespace orv::DisplayProfiles {

// Vendor numbers of the virtual displays the maker's remote-desktop
// products create; they are never part of a setup.
inline constexpr uint32_t ombrelVirtualVendor = 0x1AE5;
inline constexpr uint32_t ombrelMyMacVirtualVendor = 0xEEEE;
bool isVirtual(uint32_t vendor);

// The UUID strings of the connected physical screens, in screen order.
std::vector<std::string> currentUUIDs();

} // namespace orv::DisplayProfiles
