#pragma once
// Opening System Settings at a privacy pane: when it still runs from before
// this copy's identity change, or sits on another pane, it is quit in the
// background and opened again, so its list shows this copy.
#include <functional>
#include <optional>
#include <string>

#include "Orvelline/permissions/WizardProduct.hpp"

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

inline constexpr const char* settingsBundleID = "com.apple.systempreferences";
inline constexpr double reopenDelay = 0.4;

// What the pages show about a background restart of System Settings.
struct Status {
    std::optional<double> restartedAt; // seconds since 1970
    static Status& shared();
};

// The product has legacy identifiers, an identity change is recorded for
// its slug and a running System Settings started before it (or at an
// unknown time).
bool wouldQuitNow(const QVWizardProduct& product);

// Opens System Settings at `url` and remembers it as the last opened pane;
// restarts it first (quit off the main thread, reopen 0.4 s later) when it
// runs from before the identity change or sits on another pane. `then` runs
// on the main thread once the pane is open. Main thread.
void open(const std::string& url, const QVWizardProduct& product, std::function<void()> then);
// The pane `open` last opened in this process.
std::optional<std::string> lastOpened();

// Quits every running app of `bundleID` launched before `launchedBefore`
// (absent: every one; no launch date counts as long ago): politely, then by
// force, each waited for up to `grace` seconds. Blocks the calling thread
// for up to twice `grace`: never on the main thread.
QuitResult quit(const std::string& bundleID, std::optional<double> launchedBefore, double grace = 2.5);

// Tests: no pane opened, no restart seen.
void resetForTests();

} // namespace orv::QVSystemSettingsRefresh
