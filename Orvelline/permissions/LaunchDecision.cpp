#include "Orvelline/permissions/LaunchDecision.hpp"

#include <algorithm>
#include <set>

#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/permissions/LossNotice.hpp"
#include "Orvelline/permissions/PermissionState.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/permissions/RestartSurvival.hpp"
#include "Orvelline/permissions/StaleRestarts.hpp"
#include "Orvelline/permissions/SurvivalCore.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/host/Host.hpp"
#include "platform/host/Processes.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Window.hpp"

namespace orv::QVPermissionWizard {

bool quietMode = false;
bool resumeSetupOnPresent = false;

namespace {

platform::ObserverToken broughtForwardToken;

// A state the settle rechecks find again is said once, when it starts.
std::set<std::string> saidWhileSettling;

void emitOnce(const std::string& line) {
    if (saidWhileSettling.insert(line).second) emitDecision(line);
}

std::string joinedIDs(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) out += (out.empty() ? "" : ",") + id;
    return out;
}

std::string lastComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The title of a window of this app that a person has open (Settings, say),
// which the wizard is not to come over uninvited.
std::optional<std::string> personsWindowTitle() {
    const std::string own = windowTitle();
    for (const auto& w : platform::ui::Application::shared().orderedWindows())
        if (w && w->isVisible() && !w->isPanel() && w->level() == platform::ui::level::normal &&
            !w->title().empty() && w->title() != own)
            return w->title();
    return std::nullopt;
}

bool onlyOptionalNeverHeld(const std::vector<std::string>& ids) {
    for (const auto& id : ids) {
        const auto p = std::find_if(permissions.begin(), permissions.end(), [&](const auto& q) { return q.id == id; });
        if (p == permissions.end() || !p->isOptional || priorGranted.count(id) || QVPermissionState::heldOnce.count(id))
            return false;
    }
    return !ids.empty();
}

void decideAndPresent(std::optional<double> settleUntil, double settleStarted) {
    const std::set<std::string> skipped = skippedIDs();
    std::set<std::string> granted;
    std::vector<std::string> heldInOrder;
    for (const auto& p : permissions)
        if (p.probe && p.probe()) {
            granted.insert(p.id);
            heldInOrder.push_back(p.id);
        }
    std::set<std::string> cleared;
    std::vector<std::string> left;
    for (const auto& id : skipped) {
        if (granted.count(id)) left.push_back(id);
        else cleared.insert(id);
    }
    if (!left.empty()) {
        qvStore().set(QVPermissionState::skippedKey(), QVPermissionState::textArray(cleared));
        emitDecision("wizard: granted since it was skipped, so the skip is cleared: " + joinedIDs(left));
    }
    RestartSurvival::forgive(heldInOrder);
    std::vector<std::string> ids;
    for (const auto& p : permissions) {
        if (p.probe && p.probe()) continue;
        const bool switchOn = p.checkboxProbe && p.checkboxProbe();
        if (switchOn || !cleared.count(p.id)) ids.push_back(p.id);
    }
    QVLossNotice::clear(heldInOrder);
    if (quietMode) {
        // Quietly only a loss counts: a permission never held is setup,
        // which waits for a person to open the app.
        std::set<std::string> optional;
        for (const auto& p : permissions)
            if (p.isOptional) optional.insert(p.id);
        const bool identityChanged = priorRecordReason.find("another identity") != std::string::npos;
        const auto lost = QVLossNotice::quietLossIDs(ids, optional, priorGranted, identityChanged);
        std::vector<std::string> neverHeld;
        for (const auto& id : ids)
            if (std::find(lost.begin(), lost.end(), id) == lost.end()) neverHeld.push_back(id);
        if (!neverHeld.empty())
            emitOnce("wizard: quiet check: " + joinedIDs(neverHeld) +
                         " never held here; setup waits for a person's open (no notice)");
        ids = lost;
    }
    const double now = platform::Clock::wall();
    if (ids.empty()) {
        RestartSurvival::settle({}, now);
        std::vector<std::string> all;
        for (const auto& p : permissions) all.push_back(p.id);
        emitDecision("wizard: not needed (granted or skipped: " + joinedIDs(all) + ")");
        QVPermissionState::write(permissions, cleared);
        return;
    }
    if (priorRecordWriter && settleUntil) {
        const std::string own = QVPermissionState::ownBundleID().value_or("?");
        emitDecision("wizard: first launch as " + own + " (the record was written by " + *priorRecordWriter +
                     "): " + joinedIDs(ids) + " not held by this id, asking now");
    }
    if (settleUntil && now < *settleUntil && shouldSettleBeforePresenting(ids, priorGranted)) {
        emitOnce("wizard: settling, " + joinedIDs(ids) + " read false but were held last run");
        Permissions::invalidate();
        const double delay = settleRecheckDelay(now - settleStarted);
        platform::MainLoop::postAfter(delay, [settleUntil, settleStarted] { decideAndPresent(settleUntil, settleStarted); });
        return;
    }
    RestartSurvival::settle(ids, now);
    // After the wizard's own restart the window comes back to the step it
    // was on, whatever is left.
    if (!quietMode && onlyOptionalNeverHeld(ids) && !midSetupRelaunchPending(now)) {
        presentOrSurface(ids); // says why it waits
        return;
    }
    presentUnlessStale(ids);
}

} // namespace

void decide(double settle, bool quiet) {
    if (!launchedAsApp()) {
        emitDecision("wizard: not opened: this copy was not started as an app (parent pid " +
                     std::to_string(platform::host::parentPid()) + ", " +
                     lastComponent(platform::host::bundlePath().value_or(platform::host::executablePath())) +
                     "), so macOS answers its permission checks for whatever started it, not " + product.name);
        return;
    }
    platform::MainLoop::postAfter(settle, [quiet] {
        quietMode = quiet;
        saidWhileSettling.clear();
        const double started = platform::Clock::wall();
        const double window = settleWindow(QVSurvivalCore::secondsSinceLogin(started), platform::Clock::uptime());
        decideAndPresent(started + window, started);
    });
}

void presentIfNeeded(double settle) { decide(settle, false); }

void checkQuietly(double settle) {
    QVLossNotice::installClickHandlerIfNone();
    decide(settle, true);
}

void presentOrSurface(const std::vector<std::string>& ids) {
    if (quietMode) {
        QVLossNotice::surface(ids); // the quiet check never opens a window
        return;
    }
    // Optional ones never held are no reason to open a window at launch: a
    // person may be on their way to another window of the app (Settings
    // from the logo menu), and the wizard would come over it. They wait in
    // the checklist the person opens.
    const bool mid = takeMidSetupRelaunchMark(platform::Clock::wall());
    if (!mid && onlyOptionalNeverHeld(ids)) {
        const auto over = personsWindowTitle();
        emitDecision("wizard: not opened" + (over ? " over \"" + *over + "\"" : std::string()) + ": " +
                     joinedIDs(ids) + " optional and never held here; it waits for a person's open");
        return;
    }
    const bool active = platform::ui::Application::shared().isActive();
    if (launchPresentation(active, mid) == LaunchPresentation::now) {
        resumeSetupOnPresent = mid;
        if (windowHooks.present) windowHooks.present(platform::ui::Application::shared().isActive());
        return;
    }
    emitDecision("wizard: waiting for a person: " + product.name +
                 " was launched in the background (login, open -g), so the window opens the next time it is "
                 "brought forward");
    presentWhenBroughtForward();
}

void presentWhenBroughtForward() {
    if (broughtForwardToken) return;
    broughtForwardToken = platform::NotificationCenter::defaultCenter().addObserver(
        platform::ui::note::appDidBecomeActive, platform::Delivery::MainQueue, [](const platform::Notification&) {
            if (!broughtForwardToken) return;
            platform::NotificationCenter::defaultCenter().removeObserver(broughtForwardToken);
            broughtForwardToken = {};
            decide(0.3, false);
        });
}

bool waitingToBeBroughtForward() { return bool(broughtForwardToken); }

bool midSetupRelaunchPending(double now) {
    auto& store = qvStore();
    const double at = store.isNumber(midSetupRelaunchKey) ? store.getDouble(midSetupRelaunchKey) : 0;
    return at > 0 && now - at < midSetupMarkLifetime;
}

bool takeMidSetupRelaunchMark(double now) {
    auto& store = qvStore();
    const double at = store.isNumber(midSetupRelaunchKey) ? store.getDouble(midSetupRelaunchKey) : 0;
    store.remove(midSetupRelaunchKey);
    return at > 0 && now - at < midSetupMarkLifetime;
}

LaunchPresentation launchPresentation(bool isActive, bool midSetupRelaunch) {
    return isActive || midSetupRelaunch ? LaunchPresentation::now : LaunchPresentation::whenBroughtForward;
}

Presentation presentation(bool activate) { return activate ? Presentation::activate : Presentation::frontWithoutFocus; }

bool allGranted() {
    for (const auto& p : permissions)
        if (!p.isOptional && !(p.probe && p.probe())) return false;
    return true;
}

void presentUnlessStale(const std::vector<std::string>& outstanding) {
    const std::string line = (quietMode ? "wizard: quiet check, off: " : "wizard: presenting for ") + joinedIDs(outstanding);
    if (!freshProcessGrants || !restartThisProcess) {
        emitDecision(line);
        presentOrSurface(outstanding);
        return;
    }
    auto hook = freshProcessGrants;
    platform::dispatchGlobal(platform::QoS::UserInitiated, [hook, outstanding, line] {
        auto answer = hook();
        platform::MainLoop::post([answer = std::move(answer), outstanding, line] {
            if (restartOrPresent(outstanding, answer, false)) return;
            std::string full = line;
            if (!answer) {
                full += " (fresh check could not answer)";
            } else {
                const bool all = std::all_of(outstanding.begin(), outstanding.end(), [&](const std::string& id) {
                    const auto it = answer->find(id);
                    return it != answer->end() && it->second;
                });
                full += all ? " (a fresh process holds it, and a restart is ruled out or used up)"
                            : " (a fresh process reads it off too)";
            }
            emitDecision(full);
            if (answer) {
                std::vector<std::string> off;
                for (const auto& id : outstanding)
                    if (auto it = answer->find(id); it != answer->end() && !it->second) off.push_back(id);
                QVPermissionState::confirmLoss(off);
            }
            presentOrSurface(outstanding);
        });
    });
}

void resetLaunchForTests() {
    if (broughtForwardToken) platform::NotificationCenter::defaultCenter().removeObserver(broughtForwardToken);
    broughtForwardToken = {};
    quietMode = false;
    resumeSetupOnPresent = false;
}

} // namespace orv::QVPermissionWizard
