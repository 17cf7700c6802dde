#pragma once
// The battery's groups of the panels self test, which the app registers with
// it at wiring: the battery panel's content, the history rules its chart
// rests on, and its drawing.
#include "Orvelline/panels/PanelsSelfTest.hpp"

namespace orv::BatteryPanelChecks {

// What the panel of the fixture reading shows.
void panel(const PanelsSelfTest::Check& check);
// The battery history's recording, bounds, series and span, and the
// panel's history section.
void history(const PanelsSelfTest::Check& check);
// The fixture panel rasterised as "battery".
void drawing(const PanelsSelfTest::Check& check);

// Registers the groups above by their names in the panels self test.
void registerWithPanels();

} // namespace orv::BatteryPanelChecks
