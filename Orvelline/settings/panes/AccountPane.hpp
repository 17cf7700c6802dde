#pragma once
// The Account pane's builder. It reads the controller's account line and
// its fixtures for renders, records the signed-in state it showed, fills
// the account and sync status fields and starts the sync refresh; its
// buttons run the controller's sign-in, sign-out and layout actions.
// Main thread.
namespace platform::ui {
class View;
}

namespace orv {

class SettingsWindowController;

namespace AccountPane {
// The pane, laid out into `host` from the top.
void build(SettingsWindowController& settings, platform::ui::View& host);
} // namespace AccountPane

} // namespace orv
