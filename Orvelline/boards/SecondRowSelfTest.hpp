#pragma once
// "--secondrow-selftest": the Row 1 panel and its neighbours checked on
// fixtures in memory: reveal routing, row tiles, the one-line fit, hints,
// the Row 2 button, the row move's anchors, bar height, removal and
// moved-left notes, the glow boundary and the menu-bar hit test. Reads only
// "revealSecondRow" and the machine's screens; writes nothing. Main thread.
#include <cstdint>

namespace orv::SecondRowSelfTest {

// 0 when every check passed, else 1.
int32_t run();

} // namespace orv::SecondRowSelfTest
