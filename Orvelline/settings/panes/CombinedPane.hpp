#pragma once
// The Combined pane's builder. Its chip editor, menus and pop-up run the
// controller's segment, format and separator actions. Main thread.
namespace platform::ui {
class View;
}

namespace orv {

class SettingsWindowController;

namespace CombinedPane {
// The pane, with the chip editor as one block.
void build(SettingsWindowController& settings, platform::ui::View& canvas);
void buildBody(SettingsWindowController& settings, platform::ui::View& host);
} // namespace CombinedPane

} // namespace orv
