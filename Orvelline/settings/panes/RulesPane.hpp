#pragma once
// The Rules pane's builder. It consumes the controller's pending rule text
// and status, fills its rule field and status paragraph, and its switches,
// pop-up and Add button run the controller's rule actions. Main thread.
namespace platform::ui {
class View;
}

namespace orv {

class SettingsWindowController;

namespace RulesPane {
// The pane, laid out into `host` from the top.
void build(SettingsWindowController& settings, platform::ui::View& host);
} // namespace RulesPane

} // namespace orv
