#pragma once
// Clearing the privacy grants that copies of the app under a former bundle
// identifier still hold, so the privacy lists show this copy alone. It
// resets only the product's configured former identifiers, never "All" and
// never the running app's own identifier: a reset cannot be undone.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/permissions/Permission.hpp"
#include "Orvelline/permissions/WizardProduct.hpp"

namespace orv::QVLegacyIdentityRepair {

// "ScreenCapture", "Accessibility", "ListenEvent", "SystemPolicyAllFiles",
// "Microphone", "Camera", "AppleEvents"; none for any other pane (Login
// Items and Location among them).
std::optional<std::string> tccService(const std::string& paneURL);

// What the pages show: the services whose old grants were cleared.
struct Status {
    std::set<std::string> clearedServices;
    static Status& shared();
};

inline constexpr const char* tccutilPath = "/usr/bin/tccutil";

// Nothing without legacy identifiers, when it already ran in this process,
// for a command-line question or without a bundle identifier. Otherwise
// resets, on a background queue, each declared permission's service for
// every legacy identifier (the running app's own skipped with a log line);
// a service reset for at least one identifier joins `clearedServices` on
// the main thread. `done` (tests) runs on the main thread afterwards.
void runIfNeeded(const QVWizardProduct& product, const std::vector<QVPermission>& permissions,
                 std::function<void()> done = {});

// Tests: as if it never ran, nothing cleared.
void resetForTests();

} // namespace orv::QVLegacyIdentityRepair
