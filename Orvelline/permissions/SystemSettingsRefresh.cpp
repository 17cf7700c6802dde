#include "Orvelline/permissions/SystemSettingsRefresh.hpp"

#include "Orvelline/permissions/PermissionWizard.hpp"
#include "platform/defaults/Defaults.hpp"

namespace orv::QVSystemSettingsRefresh {

std::optional<QuitResult> quitResultFromRaw(const std::string& raw) {
    for (QuitResult r : {QuitResult::notRunning, QuitResult::quit, QuitResult::forced, QuitResult::failed})
        if (rawValue(r) == raw) return r;
    return std::nullopt;
}

std::string rawValue(QuitResult result) {
    switch (result) {
    case QuitResult::notRunning: return "notRunning";
    case QuitResult::quit: return "quit";
    case QuitResult::forced: return "forced";
    case QuitResult::failed: return "failed";
    }
    return {};
}

bool shouldRelaunchForPane(bool settingsRunning, const std::optional<std::string>& lastOpened,
                           const std::string& target) {
    if (!settingsRunning) return false;
    if (!lastOpened) return true;
    return *lastOpened != target;
}

std::string identityEpochKey(const std::string& slug) { return "QVSystemSettingsRefresh.identityEpoch." + slug; }

void recordIdentityChange(const std::string& slug, double at) {
    auto& store = QVPermissionWizard::qvStore();
    const std::string key = identityEpochKey(slug);
    if (store.isNumber(key) && store.getDouble(key) >= at) return;
    store.set(key, platform::Value(at));
}

} // namespace orv::QVSystemSettingsRefresh
