#pragma once
// The permission engine's process-wide state and questions. A caseless
// namespace: the product configures it once; everything is main-thread.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/permissions/Permission.hpp"
#include "Orvelline/permissions/WizardProduct.hpp"

namespace platform {
class Defaults;
}

namespace orv {
struct QVWizardBrand;
}

namespace orv::QVPermissionWizard {

using Readings = std::map<std::string, bool>;

// The configured product ("App", "app" until configured) and permissions,
// in the product's order; each configured probe passes through the test
// Mac's forced readings.
extern QVWizardProduct product;
extern std::vector<QVPermission> permissions;
const QVWizardBrand* brand(); // none until configured

// What this identity held before this launch, the prior reading's reason,
// and the bundle id of a record written by another identity.
extern std::set<std::string> priorGranted;
extern std::string priorRecordReason;
extern std::optional<std::string> priorRecordWriter;

// Told every decision line; set by the application.
extern std::function<void(const std::string&)> onDecision;

// The wizard's window and helpers stand above the engine; the app fills
// these when it wires its services. Unfilled, there is no window: nothing
// is presented and presenting does nothing.
struct WindowHooks {
    std::function<void(bool activate)> present;
    std::function<bool()> isPresented;
    std::function<void()> close;
    // The lint's self tests of the wizard: `selftest` the stale-grant rules,
    // the drag helper's and the companion's; `checklistSelftest` the last.
    std::function<bool()> selftest;
    std::function<bool()> checklistSelftest;
    // `--checklist-demo` and `--drag-demo [pane]` among the lint's arguments;
    // none for others.
    std::function<std::optional<int32_t>(const std::vector<std::string>& args)> demo;
    // Tests: the window's and helpers' state forgotten.
    std::function<void()> resetForTests;
};
inline WindowHooks windowHooks;

// Told when the window closes; set by the product's configuration.
extern std::function<void()> onWindowClosed;
// The window's title: the product's name + " Permissions".
std::string windowTitle();

// The fresh-copy question and the quiet restart; absent until the app can
// ask a fresh copy of itself. A missing answer is none.
extern std::function<std::optional<Readings>()> freshProcessGrants;
extern std::function<bool()> restartThisProcess;

inline constexpr double regrantSettleSeconds = 60;
inline constexpr double loginSettleSeconds = 180;
inline constexpr double loginUptimeSeconds = 600;
inline constexpr const char* permissionCheckFlag = "--permission-check";
inline constexpr const char* midSetupRelaunchKey = "QVPermWizard.midSetupRelaunchAt";
inline constexpr const char* defaultsSuiteVariable = "QUELMAR_CAPTURE_DEFAULTS_SUITE";

// The wizard's defaults: the suite the environment names, else the
// standard store; chosen on first use.
platform::Defaults& qvStore();
// Tests: another store for a while (absent: choose again on next use).
void setStoreForTests(platform::Defaults* store);

// The engine's configuration. Each run replaces the product, brand,
// permissions and prior reading; `writeState` false writes nothing.
void configure(const QVWizardProduct& product, const QVWizardBrand& brand, const std::vector<QVPermission>& permissions,
               bool writeState = true);

// The id of the first configured permission whose pane is exactly `forPane`.
std::optional<std::string> permissionID(const std::string& forPane);
std::optional<std::string> accessibilityID();

// An argument equal to one of the wizard's command-line questions.
bool isCLIQuestion(const std::vector<std::string>& arguments);
bool isCLIQuestion(); // the process's own arguments
// Started by the system as an app ("QV_WIZARD_ANY_LAUNCH" "1" overrides).
bool launchedAsApp(const std::string& bundlePath, int32_t parentPID, const std::map<std::string, std::string>& env);
bool launchedAsApp();
// A bundle path with any of these (plain substring) is a build copy.
extern std::vector<std::string> toolRunBuildFolders;
// A "--" argument after the executable, or a build copy's path.
bool isToolRun(const std::vector<std::string>& arguments, const std::string& bundlePath);
bool isToolRun();

// Clocks (seconds).
double settleWindow(double uptime);
double settleWindow(std::optional<double> sinceLogin, double uptime);
double settleRecheckDelay(double elapsed);
bool shouldSettleBeforePresenting(const std::vector<std::string>& outstandingIDs,
                                  const std::set<std::string>& previouslyGranted);

// Every decision: the system log ("QVPermissionWizard: " + line), the hook,
// and the decision log with fresh readings.
void emitDecision(const std::string& line);
// The titles of the configured permissions among `ids`, in declared order.
std::vector<std::string> permissionTitles(const std::set<std::string>& ids);
// Every configured permission's probe, by id.
Readings readings();

// Asks the system only when it helps: a tool run reads silently and leaves
// one decision line; a reading already on asks nothing; else the prompt.
void askOnlyWhenMissing(const std::string& pane, const std::function<bool()>& silent,
                        const std::function<void()>& prompt, bool toolRun);

// `--permission-check`: one JSON line of the configured probes. 0 or 2.
int32_t runPermissionCheckCLI();

// `--permission-lint`: the lint over the configured permissions, or with
// "--selftest" the engine's self tests. Exit code 0, 1 or 2.
int32_t runLintCLI(const std::vector<std::string>& args);

// Tests: back to the unconfigured state.
void resetForTests();

} // namespace orv::QVPermissionWizard
