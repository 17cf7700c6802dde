#include "Orvelline/permissions/Permission.hpp"

namespace orv {

std::string QVPermission::paneTitle() const {
    static const std::string accessibilityPane =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
    return settingsURL == accessibilityPane ? "Accessibility" : title;
}

} // namespace orv
