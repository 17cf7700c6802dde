#include "Orvelline/permissions/PermissionWizard.hpp"

#include "Orvelline/permissions/LossNotice.hpp"
#include "Orvelline/permissions/StaleRecheck.hpp"

#include "Orvelline/permissions/BundleTwins.hpp"
#include "Orvelline/permissions/LaunchDecision.hpp"
#include "Orvelline/permissions/SystemSettingsRefresh.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Orvelline/permissions/DecisionFile.hpp"
#include "Orvelline/permissions/TestMacHooks.hpp"
#include "Orvelline/permissions/FreshCopy.hpp"
#include "Orvelline/permissions/PermissionState.hpp"
#include "Orvelline/permissions/ConfigLint.hpp"
#include "Orvelline/permissions/StaleRestarts.hpp"
#include "Orvelline/permissions/SurvivalCore.hpp"
#include "Orvelline/permissions/WizardFiles.hpp"
#include "Orvelline/permissions/SystemSettingsRefresh.hpp"
#include "Orvelline/permissions/WizardBrand.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/host/Processes.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Feedback.hpp"

namespace orv::QVPermissionWizard {

namespace {

QVWizardProduct placeholderProduct() {
    QVWizardProduct p;
    p.name = "App";
    p.slug = "app";
    return p;
}

std::unique_ptr<QVWizardBrand> gBrand;
platform::Defaults* gStore = nullptr;

} // namespace

QVWizardProduct product = placeholderProduct();
std::vector<QVPermission> permissions;
std::set<std::string> priorGranted;
std::string priorRecordReason;
std::optional<std::string> priorRecordWriter;
std::function<void(const std::string&)> onDecision;
std::function<void()> onWindowClosed;

std::string windowTitle() { return product.name + " Permissions"; }
std::function<std::optional<Readings>()> freshProcessGrants;
std::function<bool()> restartThisProcess;
std::vector<std::string> toolRunBuildFolders = {"/build.noindex/", "/.build/", "/DerivedData/", "/build/", "/dist/"};

const QVWizardBrand* brand() { return gBrand.get(); }

platform::Defaults& qvStore() {
    if (!gStore) {
        const char* suite = std::getenv(defaultsSuiteVariable);
        if (suite && *suite) gStore = platform::Defaults::suite(suite);
        if (!gStore) gStore = &platform::Defaults::standard();
    }
    return *gStore;
}

void setStoreForTests(platform::Defaults* store) { gStore = store; }

void configure(const QVWizardProduct& newProduct, const QVWizardBrand& newBrand,
               const std::vector<QVPermission>& given, bool writeState) {
    product = newProduct;
    gBrand = std::make_unique<QVWizardBrand>(newBrand);
    permissions.clear();
    for (const auto& p : given) {
        auto probe = p.probe;
        permissions.push_back(p.replacingProbe([probe, id = p.id] {
            return QVForcedWindowSwitch::reading(probe && probe(), id);
        }));
    }

    // The lint decodes each dialog picture to see that it resolves, which
    // held the running app's main thread for a second at launch on a loaded
    // machine: there it runs off the main thread. A command-line run prints
    // its findings before it goes on.
    std::vector<QVPermissionConfig> configs;
    for (const auto& p : given) configs.emplace_back(p);
    auto lint = [configs = std::move(configs)] {
        const auto findings = QVPermissionConfigLint::check(configs, [](const std::string& name, bool dark) {
            return QVPermission::resolveDialogImage(name, dark).has_value();
        });
        if (findings.empty()) return;
        std::string text = "PermissionWizard configuration findings:\n";
        for (size_t i = 0; i < findings.size(); ++i) {
            if (i) text += "\n";
            text += "  [" + findings[i].permissionID + "] " + findings[i].rule + ": " + findings[i].detail;
        }
        text += "\n";
        (void)std::fwrite(text.data(), 1, text.size(), stderr);
    };
    if (writeState && !isCLIQuestion()) platform::dispatchGlobal(platform::QoS::Utility, std::move(lint));
    else lint();

    auto& store = qvStore();
    const bool launchedBefore = store.getBool(QVPermissionState::launchedBeforeKey()).value_or(false);
    std::optional<std::string> recordData;
    if (auto r = platform::fs::readOwnFile(QVPermissionState::fileURL(), size_t(1) << 20); r.ok()) recordData = r.bytes;
    std::vector<std::string> ids;
    for (const auto& p : given) ids.push_back(p.id);
    const auto prior = QVSurvivalCore::prior(recordData, QVPermissionState::ownBundleID(), QVPermissionState::ownTeamID(), launchedBefore,
                                             ids, store.getStringArray(QVPermissionState::heldOnceMirrorKey()));
    priorGranted = prior.decision;
    priorRecordReason = prior.reason;
    QVPermissionState::storedHeldOnce = prior.stored;

    const bool cli = isCLIQuestion();
    if (!cli) {
        const std::string bundle = platform::host::bundlePath().value_or("");
        const auto kind =
            QVSurvivalCore::writerKind(bundle, QVWizardFiles::resolvedPath(bundle), platform::host::arguments(), platform::fs::home());
        if (kind == QVSurvivalCore::WriterKind::installed)
            store.set(QVPermissionState::launchedBeforeKey(), platform::Value(true));
    }
    priorRecordWriter = QVPermissionState::recordWrittenByOtherIdentity();
    if (writeState) {
        if (priorRecordWriter && !cli)
            QVSystemSettingsRefresh::recordIdentityChange(
                product.slug, platform::Clock::processStartTime().value_or(platform::Clock::wall()));
        if (!cli) QVPermissionState::write(given, skippedIDs());
    }
    QVActHook::startIfTestMac();
}

std::optional<std::string> permissionID(const std::string& forPane) {
    for (const auto& p : permissions)
        if (p.settingsURL == forPane) return p.id;
    return std::nullopt;
}

std::optional<std::string> accessibilityID() { return permissionID(QVPermissionProbes::Pane::accessibility); }

bool isCLIQuestion(const std::vector<std::string>& arguments) {
    static const char* const flags[] = {"--permission-lint", "--permission-check", "--permission-windowshot",
                                        "--permission-repair-legacy"};
    for (const auto& a : arguments)
        for (const char* f : flags)
            if (a == f) return true;
    return false;
}

bool isCLIQuestion() { return isCLIQuestion(platform::host::arguments()); }

bool launchedAsApp(const std::string& bundlePath, int32_t parentPID, const std::map<std::string, std::string>& env) {
    if (auto it = env.find("QV_WIZARD_ANY_LAUNCH"); it != env.end() && it->second == "1") return true;
    const std::string suffix = ".app";
    const bool isApp =
        bundlePath.size() >= suffix.size() && bundlePath.compare(bundlePath.size() - suffix.size(), suffix.size(), suffix) == 0;
    return parentPID == 1 && isApp;
}

bool launchedAsApp() {
    std::map<std::string, std::string> env;
    if (const char* any = std::getenv("QV_WIZARD_ANY_LAUNCH")) env["QV_WIZARD_ANY_LAUNCH"] = any;
    return launchedAsApp(platform::host::bundlePath().value_or(""), platform::host::parentPid(), env);
}

bool isToolRun(const std::vector<std::string>& arguments, const std::string& bundlePath) {
    for (size_t i = 1; i < arguments.size(); ++i)
        if (arguments[i].rfind("--", 0) == 0) return true;
    for (const auto& folder : toolRunBuildFolders)
        if (bundlePath.find(folder) != std::string::npos) return true;
    return false;
}

bool isToolRun() {
    return isToolRun(platform::host::arguments(), platform::host::bundlePath().value_or(""));
}

double settleWindow(double uptime) {
    return uptime < loginUptimeSeconds ? std::max(loginSettleSeconds, regrantSettleSeconds) : regrantSettleSeconds;
}

double settleWindow(std::optional<double> sinceLogin, double uptime) {
    const double since = std::min(sinceLogin.value_or(0), uptime);
    return since < loginUptimeSeconds ? std::max(loginSettleSeconds, regrantSettleSeconds) : regrantSettleSeconds;
}

double settleRecheckDelay(double elapsed) { return elapsed < 15 ? 0.5 : 5; }

bool shouldSettleBeforePresenting(const std::vector<std::string>& outstandingIDs,
                                  const std::set<std::string>& previouslyGranted) {
    if (outstandingIDs.empty() || previouslyGranted.empty()) return false;
    return std::all_of(outstandingIDs.begin(), outstandingIDs.end(),
                       [&](const std::string& id) { return previouslyGranted.count(id) > 0; });
}

Readings readings() {
    Readings out;
    for (const auto& p : permissions) out[p.id] = p.probe && p.probe();
    return out;
}

void emitDecision(const std::string& line) {
    platform::host::systemLog("QVPermissionWizard: " + line);
    if (onDecision) onDecision(line);
    QVDecisionFile::append(line, readings());
}

void askOnlyWhenMissing(const std::string& pane, const std::function<bool()>& silent,
                        const std::function<void()>& prompt, bool toolRun) {
    if (toolRun) {
        const bool on = silent();
        emitDecision("tool run: no dialog for " + pane + " (read " + (on ? "on" : "off") + " silently)");
        return;
    }
    const bool on = silent();
    if (freshProcessGrants && restartThisProcess && permissionID(pane)) {
        if (on) return;
        // The grant may be held yet unseen by this process: a fresh copy
        // tells, before macOS's dialog asks for it again.
        askFresh(pane, [pane, silent, prompt](std::optional<bool> fresh) {
            if (silent() || !fresh) return;
            if (!*fresh) {
                prompt();
                return;
            }
            if (!restartForUnseen(pane)) (void)platform::ui::feedback::openURL(pane);
        });
        return;
    }
    if (!on) prompt();
}

int32_t runPermissionCheckCLI() {
    if (permissions.empty()) {
        std::fputs("permission-check: NOT MEASURED (configure() has not run)\n", stderr);
        return 2;
    }
    nlohmann::json map = nlohmann::json::object();
    for (const auto& p : permissions) map[p.id] = p.probe && p.probe();
    std::string text;
    try {
        text = map.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        return 2;
    }
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    return 0;
}

int32_t runLintCLI(const std::vector<std::string>& args) {
    if (std::find(args.begin(), args.end(), "--selftest") != args.end()) {
        // Every self test runs, in a fixed order, whatever the one before it found.
        bool passed = QVPermissionConfigLint::selftest();
        passed = (windowHooks.selftest && windowHooks.selftest()) && passed;
        passed = QVSurvivalCore::selftest() && passed;
        passed = (windowHooks.checklistSelftest && windowHooks.checklistSelftest()) && passed;
        return passed ? 0 : 1;
    }
    if (windowHooks.demo)
        if (auto code = windowHooks.demo(args)) return *code;
    if (permissions.empty()) {
        std::fputs("permission-lint: NOT MEASURED (configure() has not run, or this app declares no permissions)\n",
                   stderr);
        return 2;
    }
    const auto findings = QVPermissionConfigLint::check(permissions);
    const bool collision = QVPermissionState::defaultFileHeldByAnotherWriter();
    if (collision)
        std::printf("state-file-collision: %s is written by something other than this wizard, so the two erase each "
                    "other's record every launch. Fix: set QVPermissionState.fileName = \"permissions-wizard.json\" "
                    "before configure().\n",
                    QVPermissionState::fileURL().c_str());
    if (findings.empty()) {
        if (collision) return 1;
        std::printf("permission-lint: %zu permission(s) meet the bar\n", permissions.size());
        return 0;
    }
    for (const auto& f : findings) std::printf("%s\n", f.description().c_str());
    return 1;
}

void resetForTests() {
    if (windowHooks.resetForTests) windowHooks.resetForTests();
    product = placeholderProduct();
    gBrand.reset();
    permissions.clear();
    priorGranted.clear();
    priorRecordReason.clear();
    priorRecordWriter.reset();
    onDecision = nullptr;
    freshProcessGrants = nullptr;
    restartThisProcess = nullptr;
    lastPauseLine.reset();
    StaleRestarts::fileURLOverride.reset();
    gStore = nullptr;
    QVSystemSettingsRefresh::resetForTests();
    QVBundleTwins::resetForTests();
    resetLaunchForTests();
    QVLossNotice::resetForTests();
    StaleRecheck::resetForTests();
    onWindowClosed = nullptr;
}

} // namespace orv::QVPermissionWizard
