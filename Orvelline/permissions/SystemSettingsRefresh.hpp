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

// Stores `at` (seconds since 1970) as the slug's identity epoch in the
// wizard's defaults unless the stored epoch is already at or after it.
void recordIdentityChange(const std::string& slug, double at);
std::string identityEpochKey(const std::string& slug);

} // namespace orv::QVSystemSettingsRefresh
