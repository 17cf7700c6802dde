#include "Orvelline/permissions/StaleRestarts.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <nlohmann/json.hpp>

#include "Orvelline/permissions/PermissionProbes.hpp"
#include "Orvelline/permissions/PermissionState.hpp"
#include "Orvelline/permissions/RestartSurvival.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv::QVPermissionWizard::StaleRestarts {

std::optional<std::string> fileURLOverride;

std::string fileURL() {
    if (fileURLOverride) return *fileURLOverride;
    return platform::fs::join(platform::fs::dirName(QVPermissionState::fileURL()), "stale-grant-restarts.json");
}

std::string earlyFileURL() {
    std::string path = fileURL();
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    return path + ".early.json";
}

namespace {

std::vector<double> readLedger(const std::string& path, double now) {
    std::vector<double> out;
    const auto r = platform::fs::readOwnFile(path, size_t(1) << 16);
    if (!r.ok()) return out;
    const auto j = nlohmann::json::parse(r.bytes, nullptr, false);
    if (!j.is_array()) return out;
    for (const auto& x : j)
        if (!x.is_number()) return {};
    for (const auto& x : j) {
        const double at = x.get<double>();
        if (std::isfinite(at) && now - at < window) out.push_back(at);
    }
    return out;
}

} // namespace

std::vector<double> recent(double now) { return readLedger(fileURL(), now); }
std::vector<double> recentEarly(double now) { return readLedger(earlyFileURL(), now); }

void record(double now, bool early) {
    const std::string path = early ? earlyFileURL() : fileURL();
    // The grant record's writer makes the hidden folder; a ledger never does.
    if (!platform::fs::isDirectory(platform::fs::dirName(path))) return;
    auto ledger = readLedger(path, now);
    ledger.push_back(now);
    (void)QVPermissionState::writePrivate(path, nlohmann::json(ledger).dump());
}

bool duringLoginSettle(double uptime, std::optional<double> sinceLogin) {
    return std::min(sinceLogin.value_or(uptime), uptime) < loginSettle;
}

bool duringLoginSettle() {
    const double now = platform::Clock::wall();
    return duringLoginSettle(platform::Clock::uptime(), QVPermissionProbes::secondsSinceLogin(now));
}

std::pair<int, int> budget(bool early, int recentCount, int recentEarlyCount) {
    return early ? std::pair{recentEarlyCount, earlyLimit} : std::pair{recentCount, limit};
}

std::optional<double> nextFree(const std::vector<double>& ledger) {
    if (ledger.empty()) return std::nullopt;
    return ledger.front() + window;
}

std::string pauseClock(double since1970) {
    std::string text = platform::intl::formatDate(since1970, "h:mma", {"en_US_POSIX", ""});
    if (text.size() >= 2) {
        const std::string tail = text.substr(text.size() - 2);
        if (tail == "AM") text.replace(text.size() - 2, 2, "am");
        if (tail == "PM") text.replace(text.size() - 2, 2, "pm");
    }
    for (auto at = text.find(":00"); at != std::string::npos; at = text.find(":00")) text.erase(at, 3);
    return text;
}

} // namespace orv::QVPermissionWizard::StaleRestarts

namespace orv::QVPermissionWizard {

std::optional<std::string> lastPauseLine;

namespace {

std::string joined(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) out += (out.empty() ? "" : ",") + id;
    return out;
}

bool freshHoldsEvery(const std::vector<std::string>& ids, const std::optional<Readings>& fresh) {
    if (!fresh || ids.empty()) return false;
    for (const auto& id : ids) {
        auto it = fresh->find(id);
        if (it == fresh->end() || !it->second) return false;
    }
    return true;
}

struct Budget {
    bool early = false;
    int used = 0;
    int limit = 0;
    std::vector<double> ledger; // the one that counts
};

Budget currentBudget(double now) {
    Budget b;
    const double uptime = platform::Clock::uptime();
    b.early = StaleRestarts::duringLoginSettle(uptime, QVPermissionProbes::secondsSinceLogin(now));
    b.ledger = b.early ? StaleRestarts::recentEarly(now) : StaleRestarts::recent(now);
    std::tie(b.used, b.limit) = StaleRestarts::budget(b.early, int(b.ledger.size()), int(b.ledger.size()));
    return b;
}

} // namespace

StaleVerdict staleVerdict(const std::vector<std::string>& outstandingIDs, const std::optional<Readings>& fresh,
                          int recentRestarts, int limit) {
    if (!fresh || outstandingIDs.empty() || recentRestarts >= limit) return StaleVerdict::present;
    return freshHoldsEvery(outstandingIDs, fresh) ? StaleVerdict::restart : StaleVerdict::present;
}

bool restartEligible(const std::vector<std::string>& outstandingIDs, const std::set<std::string>& optedOut,
                     const std::set<std::string>& didNotHold) {
    if (outstandingIDs.empty()) return false;
    for (const auto& id : outstandingIDs)
        if (optedOut.count(id) || didNotHold.count(id)) return false;
    return true;
}

std::set<std::string> restartOptedOut() {
    std::set<std::string> out;
    for (const auto& p : permissions)
        if (!p.restartsOnStaleGrant) out.insert(p.id);
    return out;
}

std::optional<std::string> restartPause(const std::vector<std::string>& outstanding,
                                        const std::optional<Readings>& fresh, double now) {
    if (!freshHoldsEvery(outstanding, fresh) || !restartThisProcess) return std::nullopt;
    const std::string ids = joined(outstanding);
    const auto optedOut = restartOptedOut();
    std::set<std::string> outOpted;
    for (const auto& id : outstanding)
        if (optedOut.count(id)) outOpted.insert(id);
    if (!outOpted.empty())
        return "wizard: a fresh copy holds " + ids + " but automatic restarts are off for " +
               joined(std::vector<std::string>(outOpted.begin(), outOpted.end())) +
               " (restartsOnStaleGrant false); asking instead";
    const auto failures = RestartSurvival::failures();
    const auto blocked = RestartSurvival::blocked(failures, now);
    std::vector<std::string> outBlocked;
    for (const auto& id : outstanding)
        if (blocked.count(id)) outBlocked.push_back(id);
    if (!outBlocked.empty())
        return "wizard: a fresh copy holds " + ids +
               "; restarts paused after a restart that did not hold, next one due " +
               StaleRestarts::pauseClock(RestartSurvival::nextRetry(failures, outBlocked).value_or(now));
    const Budget b = currentBudget(now);
    if (b.used >= b.limit)
        return "wizard: a fresh copy holds " + ids + "; restarts paused, " + std::to_string(b.used) + " of " +
               std::to_string(b.limit) + " used in ten minutes, next one due " +
               StaleRestarts::pauseClock(StaleRestarts::nextFree(b.ledger).value_or(now));
    return std::nullopt;
}

bool restartOrPresent(const std::vector<std::string>& outstanding, const std::optional<Readings>& fresh,
                      bool presentOtherwise) {
    const double now = platform::Clock::wall();
    const Budget b = currentBudget(now);
    const bool freshHoldsAll = b.used < b.limit && freshHoldsEvery(outstanding, fresh);
    const bool eligible =
        restartEligible(outstanding, restartOptedOut(), RestartSurvival::blocked(RestartSurvival::failures(), now));
    if (freshHoldsAll && eligible && restartThisProcess) {
        lastPauseLine.reset();
        emitDecision("wizard: quiet restart " + std::to_string(b.used + 1) + " of " + std::to_string(b.limit) +
                     (b.early ? " while the login settles (outside the usual two in ten minutes)" : " in ten minutes") +
                     " for " + joined(outstanding) + " (a fresh copy holds it)");
        StaleRestarts::record(now, b.early);
        RestartSurvival::recordPending(outstanding, b.early, now);
        if (restartThisProcess()) return true;
        RestartSurvival::clearPending();
        if (presentOtherwise && windowHooks.present) windowHooks.present(true);
        return false;
    }
    const auto pause = restartPause(outstanding, fresh, now);
    if (pause && pause != lastPauseLine) {
        lastPauseLine = pause;
        emitDecision(*pause);
    }
    if (presentOtherwise && windowHooks.present) windowHooks.present(true);
    return false;
}

bool canAskFresh(const std::string& pane) {
    return freshProcessGrants && restartThisProcess && permissionID(pane).has_value();
}

bool canAskFreshForAccessibility() { return canAskFresh(QVPermissionProbes::Pane::accessibility); }

void askFresh(const std::string& pane, std::function<void(std::optional<bool>)> done) {
    const auto id = permissionID(pane);
    if (!freshProcessGrants || !id) {
        platform::MainLoop::post([done = std::move(done)] { done(std::nullopt); });
        return;
    }
    platform::dispatchGlobal(platform::QoS::UserInitiated, [ask = freshProcessGrants, id = *id, done = std::move(done)] {
        const auto answer = ask();
        std::optional<bool> reading;
        if (answer)
            if (auto it = answer->find(id); it != answer->end()) reading = it->second;
        platform::MainLoop::post([done, reading] { done(reading); });
    });
}

void askFreshAboutAccessibility(std::function<void(std::optional<bool>)> done) {
    askFresh(QVPermissionProbes::Pane::accessibility, std::move(done));
}

AccessibilityAsk askDecision(bool silent, std::optional<bool> fresh, bool freshAvailable) {
    if (silent) return AccessibilityAsk::nothing;
    if (!freshAvailable) return AccessibilityAsk::prompt;
    if (!fresh) return AccessibilityAsk::askFresh;
    return *fresh ? AccessibilityAsk::restart : AccessibilityAsk::prompt;
}

bool restartForUnseen(const std::string& pane) {
    const auto id = permissionID(pane);
    if (!id) return false;
    emitDecision("wizard: PERMISSION HELD BUT UNSEEN at Allow: a fresh copy holds " + *id +
                 "; restarting instead of showing macOS's dialog");
    return restartOrPresent({*id}, Readings{{*id, true}}, false);
}

bool restartForUnseenAccessibility() { return restartForUnseen(QVPermissionProbes::Pane::accessibility); }

} // namespace orv::QVPermissionWizard
