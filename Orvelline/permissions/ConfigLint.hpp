#pragma once
// Holds every declared permission to the wizard's bar: a unique id, three
// concrete bullets, a one-line benefit, a boundary that states a checkable
// limit, a direct System Settings link, a cost for an optional permission,
// named rows for a drag-in permission, a dialog picture for both looks.
#include <functional>
#include <string>
#include <vector>

#include "Orvelline/permissions/Permission.hpp"

namespace orv {

struct QVPermissionLintFinding {
    std::string permissionID;
    std::string rule;
    std::string detail;
    // "[id] rule: detail"
    std::string description() const;
    friend bool operator==(const QVPermissionLintFinding&, const QVPermissionLintFinding&) = default;
};

namespace QVPermissionConfigLint {

// Phrases that mark a boundary as marketing rather than a limit.
const std::vector<std::string>& vagueBoundaryTells();

// `resolveImage(name, dark)`: whether the app has a picture of that name
// for that appearance.
using ImageResolver = std::function<bool(const std::string& name, bool dark)>;
std::vector<QVPermissionLintFinding> check(const std::vector<QVPermissionConfig>& configs,
                                           const ImageResolver& resolveImage);
std::vector<QVPermissionLintFinding> check(const std::vector<QVPermission>& permissions);

// A clean control and a decoy that five rules must catch.
bool selftest();

} // namespace QVPermissionConfigLint

} // namespace orv
