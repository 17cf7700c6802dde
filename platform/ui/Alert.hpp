#pragma once
// Alerts: a message, informative text and buttons in a modal panel. The
// answer is the index of the pressed button counted from
// modal::firstButton (1000, 1001, ...). The first button takes Return; a
// button titled "Cancel" takes Escape. Nobody sits at the simulated Mac, so
// answers are scriptable like menus: queued answers are taken without
// showing anything; otherwise the panel runs a modal session that code (a
// timer, a test) ends by pressing a button. Every alert is recorded.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Button.hpp"
#include "platform/ui/Window.hpp"

namespace platform::ui {

enum class AlertStyle { Warning, Informational, Critical };

class Alert {
public:
    std::string messageText;
    std::string informativeText;
    AlertStyle alertStyle = AlertStyle::Warning;
    std::shared_ptr<View> accessoryView;

    // Buttons in the order added (the first is the default).
    std::shared_ptr<Button> addButton(const std::string& title);
    const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }

    // Builds the panel (without showing it); runModal builds it too.
    std::shared_ptr<Panel> window();
    // Runs the alert and returns its answer; modal::abort when the session
    // was aborted. Without buttons an "OK" button is added.
    int runModal();

    struct Record {
        std::string messageText;
        std::vector<std::string> buttons;
        int response = 0;
        bool scripted = false;
    };
    // Answers by button index (0 = the first button), first in first out.
    static void script(int buttonIndex);
    // The latest keptRecords, oldest first.
    static constexpr size_t keptRecords = 256;
    static const std::vector<Record>& records();
    static void resetForTests();

private:
    std::vector<std::shared_ptr<Button>> buttons_;
    std::shared_ptr<Panel> panel_;
};

} // namespace platform::ui
