#pragma once
// The weather's groups of the panels self test, which the app registers with
// it at wiring: the weather panel's content with the sun times, the day
// section, the strip's chance of rain, the wind arrows, the daily forecast
// address and the fetching state; and the drawings of its two panels.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Orvelline/panels/PanelsSelfTest.hpp"
#include "Orvelline/weather/SunTimes.hpp"
#include "Orvelline/weather/WeatherReading.hpp"

namespace orv::WeatherPanelChecks {

// Makes a weather panel of the fixtures' place and width from what differs
// between the checks.
using PanelMaker = std::function<std::shared_ptr<platform::ui::View>(
    const std::optional<WeatherReading>& reading, const std::optional<std::string>& error,
    const std::optional<SunTimes::Texts>& sun, const std::string& attribution)>;
// The real weather panel.
PanelMaker realPanel();

// The checks' reading, which the panel's tests and benchmark share: 71 °F and
// mostly sunny at `fetchedAt`, five hours ahead from then and, unless
// `withDay` is false, this afternoon's forecast.
WeatherReading fixtureReading(double fetchedAt, bool withDay = true);

void panel(const PanelsSelfTest::Check& check);
// The same checks of the panels another maker builds (tests hold a broken
// panel to them).
void panelWith(const PanelsSelfTest::Check& check, const PanelMaker& make);
// The base panel rasterised as "weather", the day panel as "weather-day".
void drawings(const PanelsSelfTest::Check& check);

// Registers the groups above by their names in the panels self test.
void registerWithPanels();

} // namespace orv::WeatherPanelChecks
