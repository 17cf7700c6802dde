#pragma once
// Pop-up menus of this process on the simulated Mac: while a menu is up it
// shows as a menu window of this process (so other processes and the
// window list see it) and its entries are published for the `simmac` tool,
// which can pick one; the next press anywhere, Escape or `simmac menu
// close` dismisses it, as on the platform. Installed by the running
// application; tests script their menus instead.
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

namespace MenuBridge {

void install();
void uninstall();

// Where the entries of a shown menu window are published, and where a
// pick for it is dropped (under $ORV_SIMMAC/menus).
std::string entriesPath(uint32_t window);
std::string pickPath(uint32_t window);

struct Entry {
    std::string title; // "-" for a separator
    bool enabled = true;
};
// The published entries of a menu window; nothing when none were published.
std::optional<std::vector<Entry>> entries(uint32_t window);
// Asks the menu's process to choose the entry with this title.
bool pick(uint32_t window, const std::string& title);

} // namespace MenuBridge

} // namespace platform::ui
