#pragma once
// The Menu Bar Items pane's builder. It reads the controller's divider and
// arrangement notes, renders again when the bar changes under the pane
// shown, and its pickers and buttons run the controller's style and
// arrangement actions. Main thread.
#include <memory>

namespace platform::ui {
class View;
}

namespace orv {

class MenuBarLayoutView;
class PaneFlow;
class SettingsWindowController;

namespace IconsPane {
// The pane, laid out into `host` from the top.
void build(SettingsWindowController& settings, platform::ui::View& host);
// Everything below the editor; without a board (the bar cannot be read)
// the Actions leave out what needs the live bar.
void buildConsole(SettingsWindowController& settings, PaneFlow& flow, const std::shared_ptr<MenuBarLayoutView>& board);
} // namespace IconsPane

} // namespace orv
