#pragma once
// The Weather and Metrics panes' builders. Each lays out the controller's
// readout section and live preview strips, which the ticker refreshes;
// their buttons open the controller's composers. Main thread.
namespace platform::ui {
class View;
}

namespace orv {

class SettingsWindowController;

namespace ReadoutPanes {
// Each pane, laid out into `canvas` from the top.
void buildWeather(SettingsWindowController& settings, platform::ui::View& canvas);
void buildMetrics(SettingsWindowController& settings, platform::ui::View& canvas);
} // namespace ReadoutPanes

} // namespace orv
