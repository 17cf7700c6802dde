#pragma once
// The Battery pane's builder. It fills the controller's battery gallery,
// power-mode line and Wi-Fi speed field, which the ticker and the pickers
// refresh; its pop-ups and buttons run the controller's battery actions.
// Main thread.
namespace platform::ui {
class View;
}

namespace orv {

class SettingsWindowController;

namespace BatteryPane {
// The pane, laid out into `host` from the top.
void build(SettingsWindowController& settings, platform::ui::View& host);
} // namespace BatteryPane

} // namespace orv
