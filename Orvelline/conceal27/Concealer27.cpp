#include "Orvelline/conceal27/Concealer27.hpp"

#include <algorithm>

#include "Orvelline/barstate/BarServices.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/conceal27/HideRoom.hpp"
#include "Orvelline/conceal27/HomeFolderNotice.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv {
namespace {

using platform::MainLoop;
using platform::ws::MenuBarAgent;
using platform::ws::WindowServer;

constexpr double kAgentTimeout = 3.0;
constexpr double kLiftActionDelay = 0.45;
constexpr double kPendingDelay = 0.8;
constexpr double kSecondLook = 2.0;
constexpr double kDisplaySettle = 3.0;

// Resolved once per process: the agent's client is there or it is not.
bool classesResolved() {
    static const bool resolved = MenuBarAgent::available();
    return resolved;
}

bool systemIs27() { return WindowServer::shared().osMajor() >= 27; }

std::string count(const ConcealPlan27::BundleSet& s) { return std::to_string(s.size()); }

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

const std::vector<int>& systemItems() {
    static const std::vector<int> items = [] {
        std::vector<int> v;
        for (int i = 0; i < 64; ++i) v.push_back(i);
        return v;
    }();
    return items;
}

// The display name of a bundle: the first running application's name, or
// the identifier itself.
std::string displayName(const std::vector<platform::ws::AppInfo>& apps, const std::string& bundle) {
    for (const auto& a : apps)
        if (a.bundleId == bundle) return a.name.empty() ? bundle : a.name;
    return bundle;
}

} // namespace

namespace {
std::shared_ptr<Concealer27>& sharedInstance() {
    static auto* instance = new std::shared_ptr<Concealer27>(std::make_shared<Concealer27>());
    return *instance;
}
} // namespace

Concealer27& Concealer27::shared() { return *sharedInstance(); }

void Concealer27::resetForTests() { sharedInstance() = std::make_shared<Concealer27>(); }

bool Concealer27::inUse() { return systemIs27() && classesResolved(); }

const char* Concealer27::launchWatchNotice() { return platform::notices::runningApplicationsDidChange; }

int32_t Concealer27::agentPid() {
    for (const auto& a : WindowServer::shared().runningApps())
        if (a.bundleId && *a.bundleId == "com.apple.MenuBarAgent") return a.pid;
    return 0;
}

void Concealer27::apply(RevealLevel27 level, const ConcealPlan27::Rows& rows, bool force, Completion completion) {
    platform::assertMain("Concealer27::apply");
    if (!systemIs27() || !classesResolved()) {
        if (completion) completion("not in use on this macOS");
        return;
    }
    if (!watching_) {
        watching_ = true;
        watchLaunches();
    }
    lastLevel_ = level;
    if (inFlight_) {
        queued_ = std::make_pair(level, rows);
        if (completion) completion("queued behind the change in flight");
        return;
    }
    Plan p = plan(level, rows);
    if (!force && p.target == concealed_ && bool(live_) == !p.target.empty()) {
        if (completion) completion("unchanged: " + count(concealed_) + " apps concealed");
        runReadyLifts();
        return;
    }
    const int32_t agent = agentPid();
    if (force) {
        BundleSet needed(p.allow.begin(), p.allow.end());
        if (ConcealPlan27::redundantForced(p.target, concealed_, bool(live_), needed, liveAllow_, agent,
                                           liveAgent_)) {
            if (completion)
                completion("unchanged: " + count(concealed_) + " apps concealed (the live assertion already matches)");
            runReadyLifts();
            return;
        }
    }
    seenBundles_.insert(p.allow.begin(), p.allow.end());
    seenBundles_.insert(p.target.begin(), p.target.end());
    // Every application seen since launch stays allowed, so a relaunch under
    // a listed identifier shows without a new assertion.
    std::vector<std::string> allow;
    for (const auto& b : seenBundles_)
        if (!p.target.count(b)) allow.push_back(b);
    start(level, p.target, allow, agent, std::move(completion));
}

Concealer27::Plan Concealer27::plan(RevealLevel27 level, const ConcealPlan27::Rows& rows) {
    BundleSet never = temporarilyShown_;
    never.insert(ORVELLINE_BUNDLE());
    if (BarServices::clockOwnerBundle)
        if (const std::string owner = BarServices::clockOwnerBundle(); !owner.empty()) never.insert(owner);
    BundleSet target = ConcealPlan27::concealed(rows, level, never);
    if (level == RevealLevel27::allHidden)
        for (const auto& b : roomApps)
            if (!never.count(b)) target.insert(b);
    BundleSet rowSet;
    for (const auto& r : rows)
        if (!r.bundle.empty()) rowSet.insert(r.bundle);

    const auto apps = WindowServer::shared().runningApps();
    std::vector<std::string> leaving, openedFor;
    if (!target.empty()) {
        std::map<std::string, std::string> paths;
        for (const auto& a : apps)
            if (a.bundleId) paths.try_emplace(*a.bundleId, a.bundlePath.value_or(""));
        BundleSet visible;
        for (const auto& b : rowSet)
            if (!target.count(b)) visible.insert(b);
        const std::string home = platform::fs::home();
        auto blockers = ConcealPlan27::homeBlockers(visible, paths, home);
        bool homeLift = !ConcealPlan27::homeBlockers(temporarilyShown_, paths, home).empty();
        auto r = ConcealPlan27::resolve(target, level, blockers, homeLift);
        target = std::move(r.target);
        leaving = std::move(r.leaving);
        openedFor = std::move(r.openedFor);
    }
    std::vector<std::string> leavingNames, openedNames;
    for (const auto& b : leaving) leavingNames.push_back(displayName(apps, b));
    for (const auto& b : openedFor) openedNames.push_back(displayName(apps, b));
    if (leavingNames != leavingWithCurtain_ && !leavingNames.empty()) {
        EventLog::record("conceal27.leaving", std::to_string(leavingNames.size()) +
                                                  " apps you keep visible run from your home folder and leave "
                                                  "the bar while the curtain is closed: " +
                                                  joined(leavingNames));
        HomeFolderNotice::post(leavingNames);
    }
    if (openedNames != row2OpenedFor_ && !openedNames.empty())
        EventLog::record("conceal27.row2Opened",
                         "the curtain is open and Row 2 is shown too, so these stay on the bar: " + joined(openedNames));
    leavingWithCurtain_ = leavingNames;
    row2OpenedFor_ = openedNames;

    BundleSet running;
    for (const auto& a : apps)
        if (a.bundleId) running.insert(*a.bundleId);
    if (liveLevel_ && *liveLevel_ == level && !target.empty())
        target = ConcealPlan27::keepingQuit(target, concealed_, running, rowSet, never, true);
    BundleSet all = running;
    all.insert(rowSet.begin(), rowSet.end());
    return {target, ConcealPlan27::allowlist(target, all, ORVELLINE_BUNDLE())};
}

void Concealer27::start(RevealLevel27 level, const BundleSet& target, const std::vector<std::string>& allow,
                        int32_t agent, Completion completion) {
    if (!classesResolved()) {
        if (completion) completion("not in use on this macOS");
        return;
    }
    const int gen = ++generation_;
    if (target.empty()) {
        if (live_) live_->invalidate();
        forgetLive();
        appliedAt_ = platform::Clock::wall();
        lastError_.reset();
        EventLog::record("conceal27.clear", std::string("nothing concealed (") + caseName(level) + ")");
        finish("nothing concealed", completion);
        return;
    }
    auto assertion = MenuBarAgent::makeAssertion();
    if (!assertion) {
        failOpen("MenuBarClientCore did not build a configuration", completion);
        return;
    }
    inFlight_ = true;
    if (++activations_ % 100 == 0)
        EventLog::record("conceal27.activations", std::to_string(activations_) + " assertions since launch");

    auto answered = std::make_shared<bool>(false);
    auto self = weak();
    // The agent answers on any thread; only the main queue touches state.
    auto onAnswer = [self, answered, gen, assertion, level, target, allow, agent,
                     completion](std::optional<std::string> error) {
        auto me = self.lock();
        if (!me || *answered) return;
        *answered = true;
        me->inFlight_ = false;
        if (gen != me->generation_) {
            assertion->invalidate();
            me->finish("superseded", completion);
            return;
        }
        if (error) {
            assertion->invalidate();
            me->failOpen("MenuBarAgent refused: " + *error, completion);
            return;
        }
        // The old assertion ends only after the new one took effect.
        if (me->live_ && me->live_ != assertion) me->live_->invalidate();
        me->live_ = assertion;
        me->concealed_ = target;
        me->liveAllow_ = BundleSet(allow.begin(), allow.end());
        me->liveAgent_ = agent;
        me->liveLevel_ = level;
        me->appliedAt_ = platform::Clock::wall();
        me->lastError_.reset();
        std::vector<std::string> sorted(target.begin(), target.end());
        EventLog::recordOnChange("conceal27.apply", std::string(caseName(level)) + ": " + count(target) +
                                                        " apps concealed: " + joined(sorted),
                                 600);
        me->finish(count(target) + " apps concealed", completion);
    };
    MenuBarAgent::Configuration config{systemItems(), allow};
    assertion->activate(config, [onAnswer](std::optional<std::string> error) {
        MainLoop::post([onAnswer, error] { onAnswer(error); });
    });
    MainLoop::postAfter(kAgentTimeout, [self, answered, gen, assertion, completion] {
        auto me = self.lock();
        if (!me || *answered) return;
        *answered = true;
        me->inFlight_ = false;
        assertion->invalidate();
        if (gen == me->generation_) me->failOpen("MenuBarAgent did not answer within 3 seconds", completion);
        else me->finish("superseded", completion);
    });
}

void Concealer27::finish(const std::string& message, const Completion& completion) {
    if (completion) completion(message);
    runReadyLifts();
    if (queued_) {
        auto q = std::move(*queued_);
        queued_.reset();
        apply(q.first, q.second, true, {});
    }
}

void Concealer27::runReadyLifts() {
    // An action runs once its own application is no longer concealed.
    std::vector<std::function<void()>> ready;
    std::erase_if(liftThen_, [&](const auto& entry) {
        if (concealed_.count(entry.first)) return false;
        ready.push_back(entry.second);
        return true;
    });
    for (auto& action : ready) MainLoop::postAfter(kLiftActionDelay, action);
}

void Concealer27::failOpen(const std::string& message, const Completion& completion) {
    if (live_) live_->invalidate();
    forgetLive();
    lastError_ = message;
    EventLog::record("conceal27.failed", message + "; every icon is shown");
    finish(message, completion);
}

void Concealer27::forgetLive() {
    live_.reset();
    liveAllow_.clear();
    liveAgent_ = 0;
    liveLevel_.reset();
    concealed_.clear();
}

void Concealer27::lift(const std::string& bundle, double seconds, std::function<void()> then) {
    platform::assertMain("Concealer27::lift");
    temporarilyShown_.insert(bundle);
    if (then) liftThen_.emplace_back(bundle, std::move(then));
    if (reapply) reapply();
    if (liftEnds_) MainLoop::cancel(*liftEnds_);
    auto self = weak();
    liftEnds_ = MainLoop::postAfter(seconds, [self] {
        auto me = self.lock();
        if (!me) return;
        me->liftEnds_.reset();
        me->temporarilyShown_.clear();
        // A press whose application never showed during the lift is not
        // fired later, whenever the application happens to show again.
        for (const auto& [bundle, action] : me->liftThen_)
            EventLog::record("conceal27.lift", "dropped the press for " + bundle + ": it did not show in time");
        me->liftThen_.clear();
        if (me->reapply) me->reapply();
    });
}

void Concealer27::releaseAll() {
    platform::assertMain("Concealer27::releaseAll");
    ++generation_;
    if (live_) live_->invalidate();
    forgetLive();
    queued_.reset();
}

void Concealer27::watchLaunches() {
    auto self = weak();
    auto& server = WindowServer::shared();
    server.startNotices();
    screensWatch_ = platform::NotificationCenter::defaultCenter().addObserver(
        platform::notices::screenParametersDidChange, platform::Delivery::MainQueue,
        [self](const platform::Notification&) {
            MainLoop::postAfter(kDisplaySettle, [self] {
                auto me = self.lock();
                if (!me) return;
                HideRoom::clearRoom();
                if (!HideRoom::builtInWithHousing()) me->roomApps.clear();
                if (me->reapply) me->reapply();
            });
        });
    std::vector<ConcealPlan27::ProcessEntry> list;
    for (const auto& a : server.runningApps()) list.push_back({a.pid, a.bundleId});
    knownPIDs_ = ConcealPlan27::nameable(list);
    // The running-applications list, never the launch notice: that one is
    // not posted for applications that live only in the menu bar.
    runningWatch_ = platform::NotificationCenter::workspace().addObserver(
        launchWatchNotice(), platform::Delivery::PostingThread,
        [self](const platform::Notification&) {
            MainLoop::post([self] {
                if (auto me = self.lock()) me->runningAppsChanged();
            });
        });
}

void Concealer27::runningAppsChanged() {
    std::vector<ConcealPlan27::ProcessEntry> list;
    for (const auto& a : WindowServer::shared().runningApps()) list.push_back({a.pid, a.bundleId});
    auto unnamedNow = ConcealPlan27::unnamed(list);
    bool fresh = std::any_of(unnamedNow.begin(), unnamedNow.end(), [&](int32_t p) { return !unnamedSeen_.count(p); });
    auto self = weak();
    if (fresh)
        MainLoop::postAfter(kSecondLook, [self] {
            if (auto me = self.lock()) me->runningAppsChanged();
        });
    unnamedSeen_ = unnamedNow;
    auto now = ConcealPlan27::nameable(list);
    auto change = ConcealPlan27::runningChange(knownPIDs_, now);
    knownPIDs_ = now;
    if (!change.launched && !change.quit) return;
    if (lastLevel_ == RevealLevel27::allShown) return;
    if (pending_) MainLoop::cancel(*pending_);
    if (change.launched) launchedSincePending_ = true;
    pending_ = MainLoop::postAfter(kPendingDelay, [self] {
        auto me = self.lock();
        if (!me) return;
        me->pending_.reset();
        bool launched = me->launchedSincePending_;
        me->launchedSincePending_ = false;
        if (launched) {
            if (me->reapply) me->reapply();
        } else if (me->reapplyIfChanged) {
            me->reapplyIfChanged();
        } else if (me->reapply) {
            me->reapply();
        }
    });
}

} // namespace orv
