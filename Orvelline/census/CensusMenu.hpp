#pragma once
// The "Menu Bar Items" submenu of the logo item's menu: every item the
// census finds, grouped by application, each row pressing the real item
// through Accessibility. Without the Accessibility grant it offers a small
// permission window instead. The bar is read off the main thread: the
// submenu opens at once on the last reading and fills in the fresh one when
// it lands.
#include <memory>
#include <string>

#include "platform/runloop/MainLoop.hpp"

namespace platform::ui {
class Menu;
class MenuItem;
class Window;
class TextField;
} // namespace platform::ui

namespace orv {

class CensusMenu : public std::enable_shared_from_this<CensusMenu> {
public:
    // The shell owns the one instance; rows and the grant poll hold it weakly.
    static std::shared_ptr<CensusMenu> make();
    ~CensusMenu();
    CensusMenu(const CensusMenu&) = delete;
    CensusMenu& operator=(const CensusMenu&) = delete;

    std::shared_ptr<platform::ui::Menu> submenu;        // "Menu Bar Items", filled anew on each opening
    platform::TimerId verifyTimer = 0;                  // the 2 s grant poll; 0 when none
    std::shared_ptr<platform::ui::Window> permWindow;   // made on first use and kept
    std::weak_ptr<platform::ui::TextField> permStatus;  // the window's status line

    // Rebuilds the submenu each time it opens (main thread) from the last
    // reading, and starts a fresh one.
    void menuNeedsUpdate(platform::ui::Menu& menu);
    // Reads the bar off the main thread; the submenu is rebuilt when the
    // reading lands. The logo menu starts one as it opens.
    void refresh();
    void pressBarItem(platform::ui::MenuItem& sender);
    void openPermissionWindow();
    void grant();
    void refreshPermStatus();

    // The header row: "N items across G apps", or the count of apps that did
    // not answer in time after a walk cut short.
    static std::string header(size_t items, size_t groups, bool truncated, int skipped);
    // The one row before the first reading has landed.
    static constexpr const char* readingRow = "Reading the menu bar\u2026";

private:
    CensusMenu();
    void fill(platform::ui::Menu& menu);

    struct Readings;
    std::unique_ptr<Readings> readings_;
};

} // namespace orv
