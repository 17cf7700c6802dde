#pragma once
// The one keeper of other applications' stored positions per display setup:
// while "arrangementKeepEnabled" is on it polls them every 4 s (a full scan
// every 15th poll), learns a person's few Command-drags into the saved
// arrangement, refuses mass changes as drift, stays out of the way while the
// app writes positions or drags items itself, commits the app's own items
// after a person moved them, and on request writes the saved copy back and
// restarts Control Center.
//
// A domain that was not read (stalled, sandboxed and not answered, not
// listed) is not measured: it is neither compared nor dropped, its saved
// positions are carried. A person's drags are learned into the copy of the
// display setup in use: only the positions a poll saw move or appear, the
// whole reading where that setup has no copy yet. A drift is outstanding for
// the setup it was seen on, until the person saves or restores there. A
// settled change of setup (or a poll that finds another setup in use) takes
// a new baseline and learns nothing from the change itself.
//
// All state lives on the main thread; reads run on the serial queue
// "orvelline.keeper.scan".
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/restore/Arrangement.hpp"
#include "Orvelline/restore/BarPositions.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace platform {
class Defaults;
class SerialQueue;
} // namespace platform

namespace orv {

struct BarItem;

class ArrangementKeeper : public std::enable_shared_from_this<ArrangementKeeper> {
public:
    static constexpr double pollSeconds = 4.0;
    static constexpr int fullScanEvery = 15;
    static constexpr const char* enabledKey = "arrangementKeepEnabled";

    struct CaptureTrigger {
        enum class Kind { launch, poll, person } kind = Kind::person;
        std::string reason;
        bool mayDiscoverSandboxedApps() const { return kind == Kind::person; }
    };

    struct RestoreResult {
        int written = 0;
        int refused = 0;
        bool controlCenterRestarted = false;
        int deferredApps = 0;
        friend bool operator==(const RestoreResult&, const RestoreResult&) = default;
    };

    // What the by-name read of sandboxed applications gave.
    struct SandboxedRead {
        std::set<std::string> known;
        std::vector<StoredPosition> positions;
        std::set<std::string> measured; // the domains that answered
    };

    static ArrangementKeeper& shared();
    // Tests: stops and drops the shared keeper.
    static void resetSharedForTests();

    static bool isEnabled();
    static void setEnabled(bool on);
    // Where the switch is kept: the standard defaults, unless a self test
    // lent a scratch suite (null puts the standard defaults back).
    static void useSwitchStore(platform::Defaults* store);

    void sync();
    // From now on a change of the switch starts or stops the keeper at once
    // (on the main thread), without waiting for a relaunch.
    void followSwitch();
    void suppressForOwnWrites(double seconds);
    std::optional<Arrangement> captureNow(const CaptureTrigger& trigger,
                                          const std::optional<std::vector<StoredPosition>>& positions = std::nullopt);
    RestoreResult restore(bool relaunchControlCenter, bool byPerson);
    static std::string sentence(const RestoreResult& result);
    // SIGTERM to every running Control Center process, which the system
    // starts again; whether one was signalled.
    static bool restartControlCenter();
    int driftCount();
    // Applications with an item in this reading of the bar and no stored
    // position a restore could write; none without the grant.
    std::vector<std::string> unaddressableApps(const std::vector<BarItem>& items);

    const std::string& note() const { return note_; }
    std::optional<double> lastDriftAt() const { return lastDriftAt_; }
    bool running() const { return timer_.has_value(); }
    bool scanInFlight() const { return scanInFlight_; }
    // For the display setup in use.
    bool driftOutstanding() const { return driftSetups_.count(currentID()) > 0; }
    // The setup the baselines were read under.
    const std::string& baselineSetup() const { return baselineSetup_; }
    const std::vector<StoredPosition>& baseline() const { return baseline_; }
    const std::vector<StoredPosition>& ownBaseline() const { return ownBaseline_; }
    // The poll the timer runs (tests call it to skip the wait).
    void poll();

    // The reading plus the saved positions of every domain not read.
    static std::vector<StoredPosition> carryUnread(const std::vector<StoredPosition>& reading,
                                                   const std::vector<StoredPosition>& saved,
                                                   const std::set<std::string>& readDomains);
    static SandboxedRead readSandboxed(const std::set<std::string>& known, bool discover,
                                       const std::vector<StoredPosition>& last);

    ~ArrangementKeeper();

private:
    struct Reading {
        std::vector<StoredPosition> positions;
        std::set<std::string> measured;
    };

    void start();
    void stop();
    void finishPoll(const Reading& reading);
    void adoptOnLaunch(const Reading& live);
    void learn(const Arrangement::Diff& diff, const Reading& reading);
    void commitOwnMoves();
    bool suppressedNow();
    void noteDrift(const std::string& note);
    // The baseline advanced to a reading: measured domains as read, the
    // others as they were.
    static std::vector<StoredPosition> advance(const std::vector<StoredPosition>& old, const Reading& reading);
    static std::vector<StoredPosition> measuredOnly(const std::vector<StoredPosition>& positions,
                                                    const std::set<std::string>& measured);
    void splitBaselines(const Reading& reading);
    // A settled display change: the next poll only takes a new baseline.
    void setupChanged();
    static std::set<std::string> runningBundles();
    static std::string currentID();
    platform::SerialQueue& scanQueue();

    bool scanInFlight_ = false;
    std::optional<platform::TimerId> timer_;
    std::vector<StoredPosition> baseline_, ownBaseline_;
    std::vector<std::string> knownDomains_;
    std::set<std::string> keyedDomains_;
    int pollsSinceFullScan_ = 0;
    bool suppressing_ = false;
    std::optional<double> suppressUntil_;
    bool resyncOnNextPoll_ = false;
    std::set<std::string> pendingOwnMoves_;
    bool wantsSandboxedDiscovery_ = false;
    std::set<std::string> sandboxedKnown_;
    std::vector<StoredPosition> sandboxedLast_;
    std::string note_;
    std::optional<double> lastDriftAt_;
    std::set<std::string> driftSetups_;
    std::string baselineSetup_;
    platform::ObserverToken settledToken_;
    platform::Defaults* switchFollowed_ = nullptr;
    uint64_t switchToken_ = 0;
    uint64_t generation_ = 0; // a start's reads; a stop or restart drops older ones
    uint64_t setupEpoch_ = 0; // a poll read before a setup change is not compared
};

} // namespace orv
