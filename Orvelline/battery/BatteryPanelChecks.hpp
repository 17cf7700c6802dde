#pragma once
// The battery's groups of the panels self test, which the app registers with
// it at wiring: the history rules the panel's chart rests on.
#include "Orvelline/panels/PanelsSelfTest.hpp"

namespace orv::BatteryPanelChecks {

// The battery history's recording, bounds, series and span.
void history(const PanelsSelfTest::Check& check);

// Registers the groups above by their names in the panels self test.
void registerWithPanels();

} // namespace orv::BatteryPanelChecks
