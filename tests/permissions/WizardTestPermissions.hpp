#pragma once
// Permissions and products shaped like the product's own, for the wizard
// page tests (one place builds them).
#include <string>
#include <vector>

#include "Orvelline/permissions/Permission.hpp"
#include "Orvelline/permissions/WizardProduct.hpp"

namespace wizardtest {

inline orv::QVPermission permission(const std::string& id, const std::string& title, const std::string& benefit,
                                    const std::string& pane, bool optional = false,
                                    std::optional<std::string> cost = std::nullopt) {
    return orv::QVPermission(id, title, benefit, {}, "", pane, [] { return false; }, {}, {}, optional,
                             std::move(cost));
}

inline const std::string kAccessibilityPane =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
inline const std::string kScreenPane = "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";
inline const std::string kLocationPane =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_LocationServices";

// Three permissions as the product declares them: the second and third optional.
inline std::vector<orv::QVPermission> productShaped() {
    return {permission("accessibility", "Accessibility", "Lets Orvelline move and hide menu-bar items for you.",
                       kAccessibilityPane),
            permission("screen", "Screen Recording", "Shows real icons of hidden items in previews and boards.",
                       kScreenPane, true, "Previews show plain tiles instead of the real icons."),
            permission("location", "Location", "Shows the weather where you are.", kLocationPane, true,
                       "Weather uses the place you pick instead of where you are.")};
}

inline orv::QVWizardProduct product() {
    orv::QVWizardProduct p;
    p.name = "Orvelline";
    p.slug = "orvelline";
    return p;
}

} // namespace wizardtest
