#pragma once
// The macOS 27 concealer: holds at most one live assertion of the menu-bar
// agent, which shows only the allowed system items and the items of allowed
// applications. It turns the curtain's rows and reveal level into a
// concealed set and an allowlist, replaces the assertion, serialises changes
// while one waits for the agent, fails open (every icon shown) when the
// agent refuses or stays silent, shows single applications for a moment (a
// lift), and follows launches, quits and display changes. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/conceal27/ConcealPlan27.hpp"
#include "Orvelline/barstate/RevealLevel27.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/windowserver/MenuBarAgent.hpp"

namespace orv {

class Concealer27 : public std::enable_shared_from_this<Concealer27> {
public:
    using Completion = std::function<void(const std::string& outcome)>;
    using BundleSet = ConcealPlan27::BundleSet;

    static Concealer27& shared();
    // A fresh shared concealer (tests: nothing of one test's reaches the next).
    static void resetForTests();
    // macOS 27.0 or later and the agent's client classes resolved.
    static bool inUse();

    void apply(RevealLevel27 level, const ConcealPlan27::Rows& rows, bool force = false, Completion completion = {});
    // Shows one concealed application for a while and runs `then` once the
    // change that shows it has finished.
    void lift(const std::string& bundle, double seconds, std::function<void()> then);
    void lift(const std::string& bundle, std::function<void()> then) { lift(bundle, 20, std::move(then)); }
    void releaseAll();

    int activations() const { return activations_; }
    const BundleSet& concealed() const { return concealed_; }
    const std::optional<std::string>& lastError() const { return lastError_; }
    std::optional<double> appliedAt() const { return appliedAt_; }
    RevealLevel27 lastLevel() const { return lastLevel_; }
    const std::vector<std::string>& leavingWithCurtain() const { return leavingWithCurtain_; }
    const std::vector<std::string>& row2OpenedFor() const { return row2OpenedFor_; }
    const BundleSet& temporarilyShown() const { return temporarilyShown_; }
    bool inFlight() const { return inFlight_; }

    // Applications concealed to make room on the built-in display.
    BundleSet roomApps;
    // Hooks installed by the curtain's concealment refresh: with force, and
    // only when something changed.
    std::function<void()> reapply;
    std::function<void()> reapplyIfChanged;

    // The notice the launch watch follows: the running-applications list,
    // never the launch notice (not posted for menu-bar-only applications).
    static const char* launchWatchNotice();

    // The pid of the menu-bar agent, 0 when none runs.
    static int32_t agentPid();

    Concealer27() = default;
    Concealer27(const Concealer27&) = delete;
    Concealer27& operator=(const Concealer27&) = delete;

private:
    using Assertion = platform::ws::MenuBarAgent::Assertion;
    struct Plan {
        BundleSet target;
        std::vector<std::string> allow;
    };

    Plan plan(RevealLevel27 level, const ConcealPlan27::Rows& rows);
    void start(RevealLevel27 level, const BundleSet& target, const std::vector<std::string>& allow, int32_t agent,
               Completion completion);
    void finish(const std::string& message, const Completion& completion);
    void failOpen(const std::string& message, const Completion& completion);
    void forgetLive();
    void watchLaunches();
    void runningAppsChanged();
    void runReadyLifts();
    std::weak_ptr<Concealer27> weak() { return weak_from_this(); }

    std::shared_ptr<Assertion> live_;
    BundleSet liveAllow_;
    int32_t liveAgent_ = 0;
    std::optional<RevealLevel27> liveLevel_;
    BundleSet seenBundles_;
    int activations_ = 0;
    BundleSet concealed_;
    std::optional<std::string> lastError_;
    std::optional<double> appliedAt_;
    RevealLevel27 lastLevel_ = RevealLevel27::allShown;
    bool watching_ = false;
    std::optional<platform::TimerId> pending_;
    platform::ObserverToken runningWatch_;
    platform::ObserverToken screensWatch_;
    std::set<int32_t> knownPIDs_;
    std::set<int32_t> unnamedSeen_;
    bool inFlight_ = false;
    std::optional<std::pair<RevealLevel27, ConcealPlan27::Rows>> queued_;
    int generation_ = 0;
    // Each lifted application's action, run once the apply that shows it
    // has finished: a second lift never replaces the first one's action.
    std::vector<std::pair<std::string, std::function<void()>>> liftThen_;
    std::vector<std::string> leavingWithCurtain_;
    std::vector<std::string> row2OpenedFor_;
    BundleSet temporarilyShown_;
    std::optional<platform::TimerId> liftEnds_;
    bool launchedSincePending_ = false;
};

} // namespace orv
