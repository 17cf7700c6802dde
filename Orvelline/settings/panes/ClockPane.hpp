#pragma once
// The Clock pane's builder. It fills the controller's live dropdown
// previews and reads the piece menus it offers; its menus and pop-ups run
// the controller's format, calendar and city actions. Main thread.
namespace platform::ui {
class View;
}

namespace orv {

class SettingsWindowController;

namespace ClockPane {
// The pane's frame, then its body as one block.
void build(SettingsWindowController& settings, platform::ui::View& canvas);
void buildBody(SettingsWindowController& settings, platform::ui::View& host);
} // namespace ClockPane

} // namespace orv
