#pragma once
// The metrics' groups of the panels self test, which the app registers with
// it at wiring: the metrics panel's content and its drawing.
#include "Orvelline/panels/PanelsSelfTest.hpp"

namespace orv::MetricsPanelChecks {

void panel(const PanelsSelfTest::Check& check);
// The fixture panel rasterised as "metrics".
void drawing(const PanelsSelfTest::Check& check);

// Registers the groups above by their names in the panels self test.
void registerWithPanels();

} // namespace orv::MetricsPanelChecks
