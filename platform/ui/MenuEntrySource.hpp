#pragma once
// A view that draws a menu of its own (a kit picker or action list) rather
// than using the platform's menus. While its window is up its rows are
// published with the window's controls, so `simmac menu` lists them as it
// lists a platform menu, and a pick or dismissal reaches the view by name.
#include <string>
#include <vector>

namespace platform::ui {

class MenuEntrySource {
public:
    struct Row {
        std::string title; // "-" for a separator
        bool enabled = true;
        int state = 0; // 0 off, 1 on (the chosen one)
    };
    virtual ~MenuEntrySource() = default;
    virtual std::vector<Row> menuRows() const = 0;
    // Chooses the enabled row with this title, as a click on it would; false
    // when there is none.
    virtual bool pickMenuRow(const std::string& title) = 0;
    // Closes the menu without a choice, as Escape would.
    virtual void dismissMenu() = 0;
};

} // namespace platform::ui
