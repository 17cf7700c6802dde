#pragma once
// The standard About panel: the application's icon, name, version and
// copyright, each taken from the bundle unless an option gives it. One
// panel per process; showing it again brings the same panel to the front.
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Image.hpp"

namespace platform::ui {

class Panel;

struct AboutPanelOptions {
    std::optional<std::string> applicationName;    // else CFBundleName, else the executable's name
    std::optional<Image> applicationIcon;          // else Resources/AppIcon.png, else a plain application icon
    std::optional<std::string> applicationVersion; // else CFBundleShortVersionString
    std::optional<std::string> version;            // else CFBundleVersion (shown in parentheses)
    std::optional<std::string> copyright;          // else NSHumanReadableCopyright
};

// Orders the panel to the front (creating it on first use) and returns it.
std::shared_ptr<Panel> orderFrontStandardAboutPanel(const AboutPanelOptions& options = {});

} // namespace platform::ui
