#pragma once
// The permission engine's process-wide state and questions. A caseless
// namespace: the product configures it once; everything is main-thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/permissions/Permission.hpp"

namespace orv::QVPermissionWizard {

// The configured permissions, in the product's order; empty until the
// product configures the wizard.
extern std::vector<QVPermission> permissions;

// The id of the first configured permission whose pane is exactly `forPane`.
std::optional<std::string> permissionID(const std::string& forPane);
std::optional<std::string> accessibilityID();

// `--permission-lint`: the lint over the configured permissions, or with
// "--selftest" the engine's self tests. Exit code 0, 1 or 2.
int32_t runLintCLI(const std::vector<std::string>& args);

} // namespace orv::QVPermissionWizard
