#include "Orvelline/permissions/SystemSettingsRefresh.hpp"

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

} // namespace orv::QVSystemSettingsRefresh
