#pragma once
// The updater's settings block: a heading, the five switches of the
// "Software Update" submenu with their dependent enabling, "Check for Updates
// Now" and a status line. A view of its own, for a pane to embed. Main thread.
#include <memory>
#include <string>

#include "platform/ui/View.hpp"

namespace platform::ui {
class Button;
class Switch;
class TextField;
} // namespace platform::ui

namespace orv {

class QVUpdateControls : public platform::ui::View {
public:
    // Builds, refreshes and links the status line into the updater's status hook.
    static std::shared_ptr<QVUpdateControls> make(const std::string& appName);

    std::shared_ptr<platform::ui::Switch> master, check, download, install, silent;
    std::shared_ptr<platform::ui::Button> checkButton;
    std::shared_ptr<platform::ui::TextField> status;
    const std::string appName;

    void masterToggled();
    // Writes only the switch that was flipped: the others may have changed
    // through the menu since the block last looked.
    void anyToggled(platform::ui::Switch& flipped);
    void checkNow();
    // States and enabling from the stored switches; the version as status.
    void refresh();

    explicit QVUpdateControls(std::string appName);

private:
    void build();
};

} // namespace orv
