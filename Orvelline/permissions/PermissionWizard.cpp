#include "Orvelline/permissions/PermissionWizard.hpp"

#include <algorithm>
#include <cstdio>

#include "Orvelline/permissions/SpecLint.hpp"
#include "Orvelline/permissions/SurvivalCore.hpp"

namespace orv::QVPermissionWizard {

std::vector<QVPermission> permissions;

std::optional<std::string> permissionID(const std::string& forPane) {
    for (const auto& p : permissions)
        if (p.settingsURL == forPane) return p.id;
    return std::nullopt;
}

std::optional<std::string> accessibilityID() { return permissionID(QVPermissionProbes::Pane::accessibility); }

int32_t runLintCLI(const std::vector<std::string>& args) {
    if (std::find(args.begin(), args.end(), "--selftest") != args.end()) {
        // Every self test runs, in a fixed order, whatever the one before it found.
        bool passed = QVPermissionSpecLint::selftest();
        passed = QVSurvivalCore::selftest() && passed;
        return passed ? 0 : 1;
    }
    if (permissions.empty()) {
        std::fputs("permission-lint: NOT MEASURED (configure() has not run, or this app declares no permissions)\n",
                   stderr);
        return 2;
    }
    const auto findings = QVPermissionSpecLint::check(permissions);
    if (findings.empty()) {
        std::printf("permission-lint: %zu permission(s) meet the bar\n", permissions.size());
        return 0;
    }
    for (const auto& f : findings) std::printf("%s\n", f.description().c_str());
    return 1;
}

} // namespace orv::QVPermissionWizard
