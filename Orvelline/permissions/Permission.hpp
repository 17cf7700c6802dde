#pragma once
// One privacy permission as a product declares it: what the wizard shows for
// its step and what it calls to act.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class View;
}

namespace orv {

struct QVPermission {
    std::string id;
    std::string title;
    std::string benefit;
    std::vector<std::string> bullets;
    std::string boundary;
    std::string settingsURL;
    std::function<bool()> probe;
    std::function<bool()> checkboxProbe;
    std::function<void()> request;
    bool isOptional = false;
    std::optional<std::string> costOfSkipping;
    std::vector<std::string> rowsToTick;
    std::optional<std::string> dialogImageName;
    std::function<std::shared_ptr<platform::ui::View>(bool dark)> hero;
    bool requiresManualDrag = false;
    bool rowsAreAllRequired = true;
    std::optional<std::string> rowNote;
    bool restartsOnStaleGrant = true;

    // The name of the System Settings pane the person is told to look for.
    std::string paneTitle() const;
};

} // namespace orv
