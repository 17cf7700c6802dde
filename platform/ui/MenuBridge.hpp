#pragma once
// Pop-up menus of this process on the simulated Mac: while a menu is up it
// shows as a menu window of this process (so other processes and the
// window list see it) and its entries are published for the `simmac` tool,
// which can pick one; the next press anywhere, Escape or `simmac menu
// close` dismisses it, as on the platform. Installed by the running
// application; tests script their menus instead.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/windowserver/Model.hpp"

namespace platform::ui {

class Menu;
class MenuItem;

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
    int state = 0; // 0 off, 1 on, -1 mixed
};
// The published entries of a menu window; nothing when none were published.
std::optional<std::vector<Entry>> entries(uint32_t window);
// Asks the menu's process to choose the entry with this title.
bool pick(uint32_t window, const std::string& title);

// ---- The main menu
// Its rows as the person sees them: each menu's delegate update runs first,
// as opening it does; hidden rows are left out. A row of the top level that
// only holds a menu is shown under that menu's title.
std::vector<ws::MainMenuEntry> mainMenuEntries(Menu& mainMenu);
// Follows `path` (a title of the top level, then titles through submenus) as
// a person's clicks do, each menu updated as it opens. The item to choose,
// or why there is none ("no menu \"X\"", "\"X\" is disabled", ...).
struct Found {
    std::shared_ptr<MenuItem> item;
    std::string reason;
};
Found findInMainMenu(Menu& mainMenu, const std::vector<std::string>& path);

// The wire form of the rows, for the answer to `simmac mainmenu`.
std::string encodeEntries(const std::vector<ws::MainMenuEntry>& entries);
std::vector<ws::MainMenuEntry> decodeEntries(const std::string& text);

} // namespace MenuBridge

} // namespace platform::ui
