#pragma once
// The General pane's builder. It reads the controller's last update line
// and fills its update status field; a login flip renders the pane again
// while it is the one shown; its buttons run the controller's update,
// permission, connection and account actions. Main thread.
namespace platform::ui {
class View;
}

namespace orv {

class SettingsWindowController;

namespace GeneralPane {
// The pane, laid out into `host` from the top.
void build(SettingsWindowController& settings, platform::ui::View& host);
} // namespace GeneralPane

} // namespace orv
