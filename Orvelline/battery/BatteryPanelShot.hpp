#pragma once
// `--battery-panel-shot <folder>`: the battery panel drawn for fixed readings
// and for this Mac's own, each written as "<scene>.png" into the folder, the
// texts each panel drew checked, the bar's accessory columns and mock-ups of
// both appearances drawn, and the state colours checked. One PASS or FAIL
// line per check, then "ALL CHECKS PASSED" (or the failure count) and
// "wrote <folder>". It writes no setting and no battery history; the
// in-memory state-tint switch is what it was afterwards. Main thread only.
#include <cstdint>
#include <string>

namespace orv::BatteryPanelShot {

// 0 when every check passed and every picture was written, 1 otherwise.
int32_t run(const std::string& outDir);

} // namespace orv::BatteryPanelShot
