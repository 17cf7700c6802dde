#pragma once
// The clock dropdown rendered off screen as the person's clock would open
// it (their settings, world clocks and calendar access, none changed), in
// the light and the dark appearance, each proved by a colour count and
// written as a PNG.
#include <cstdint>
#include <string>

namespace orv::ClockPanelShot {

inline constexpr int minColors = 24;

// Writes clock-panel-light.png and clock-panel-dark.png into `outDir` (made
// 0700 when missing; a relative one under the working directory); 0 when
// every picture passed and was written.
int32_t run(const std::string& outDir);

} // namespace orv::ClockPanelShot
