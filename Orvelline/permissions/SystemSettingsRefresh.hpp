#pragma once
// When System Settings must be restarted before it shows a privacy pane
// correctly, and how a quit of it ended.
#include <optional>
#include <string>

namespace orv::QVSystemSettingsRefresh {

enum class QuitResult { notRunning, quit, forced, failed };
// "notRunning", "quit", "forced", "failed"; any other text gives none.
std::optional<QuitResult> quitResultFromRaw(const std::string& raw);
std::string rawValue(QuitResult result);

// Not running: no. Running on a pane the wizard never opened: yes. Else yes
// exactly when the pane last opened is another one.
bool shouldRelaunchForPane(bool settingsRunning, const std::optional<std::string>& lastOpened,
                           const std::string& target);

} // namespace orv::QVSystemSettingsRefresh
