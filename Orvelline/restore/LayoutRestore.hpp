#pragma once
// The restore pass: repairs the live bar after a launch, a display change,
// drift, the logo menu's "Restore my layout" or a remote request. One pass at
// a time, on the main thread; it drags other apps' items only when the person
// asked or the Mac has been idle for the idle floor. Also the arming of
// automatic passes (after launch, a setup change, drift), and the pass's
// outcome with its one-paragraph sentence.
// `syncPassInFlight` and `syncArmRealize` are filled in
// `app/LayoutSyncWiring.cpp`.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/restore/ItemDrag.hpp"
#include "Orvelline/restore/StrandedItems.hpp"
#include "platform/runloop/Task.hpp"

namespace orv::LayoutRestore {

// Whether the macOS 27 concealment is in use now (the outcome's default).
bool concealmentInUse();

struct Outcome {
    bool turnedAway = false;
    bool stageReclosed = false;
    bool ownRebuilt = false;
    bool controlCenterRestarted = false;
    std::vector<std::string> strandedBefore;
    std::vector<std::string> rescued;
    std::vector<std::string> stillStranded;
    std::vector<std::string> intruders;
    std::vector<std::string> controlsReseated; // autosave names
    std::vector<std::string> orderFixed;
    std::vector<std::string> orderStillWrong;
    bool dragsSkippedNotIdle = false;
    std::vector<std::string> dragsSkippedProvenFutile;
    bool barUnreadable = false;
    std::vector<std::string> plannedReturned;
    std::vector<std::string> plannedStillHidden;
    std::vector<std::string> plannedNoRoom;
    bool measured = true;
    bool onMacOS27 = concealmentInUse();
    std::string summary;
    // The bar could not be read back after the rescue drags: the stranded
    // items are not claimed rescued.
    bool rescueNotMeasured = false;
    // Order fixes whose result could not be read (the button was gone).
    std::vector<std::string> orderNotMeasured;
    // Other apps' icons on the bar that macOS leaves out: the front app's
    // menus leave them no room. Neither stranded nor lost.
    std::vector<std::string> besideMenus;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// The paragraph for the person, word for word. Pure.
std::string sentence(const Outcome& outcome);
// The same with every item label cut to the logged length, for files.
std::string loggedSentence(const Outcome& outcome);
// Whether the pass did what it set out to: read, nothing left stranded, no
// drag that failed to take, nothing left unmeasured.
bool landed(const Outcome& outcome);

// Turn-away messages, by who is busy and who asked.
std::string turnAwayMessage(bool restoreRunning, bool userInitiated);

// ---- the pass ---------------------------------------------------------------

inline bool running = false;
inline bool realizeDeferred = false;
inline bool pendingUserRestore = false;

// Layout sync's side. Unwired (sync is not built): it never moves icons and
// has nothing to realize.
inline std::function<bool()> syncPassInFlight;
inline std::function<void()> syncArmRealize;
bool layoutSyncPassInFlight();

// What a pass may do to the person's bar: drag other apps' items (asked, or
// idle for the floor) and close an open stage back to the launch default
// (only when the person asked).
struct Consent {
    bool mayDrag = false;
    bool mayRecloseStage = false;
};
Consent consentFor(bool userInitiated, double idleSeconds);

using Done = std::function<void(const Outcome&)>;
// Starts one pass as a main-actor task; `done` receives its outcome.
void restore(bool userInitiated, Done done = {});
// An awaited wait inside a main-actor task; a cancelled wait ends early.
inline platform::SleepAwaiter settle(double seconds) { return platform::sleep(seconds); }
void retryUserRestoreAfterPass(int tries);

// Drags the stranded rows on a bar back to where their stored positions put
// them, measures, and fills the outcome (main thread, blocks for the drags).
void rescueByDrag(const std::vector<StrandRow>& rows, Outcome& outcome);
// The same in steps, so that a pass can let queued main-thread work run
// between two drags: a row of drags without a break reads as a hung app.
class Rescue {
public:
    // `items`: the reading to start from; none walks the bar here.
    explicit Rescue(std::vector<StrandRow> rows, std::optional<std::vector<BarItem>> items = std::nullopt);
    // Drags the next row's item; false once every row was handled.
    bool dragNext(Outcome& outcome);
    // Whether rows are left for startNext.
    bool anyLeft() const;
    // The same a step at a time: startNext makes the next row's drag ready
    // (false once every row was handled), step advances it and answers the
    // pause before its next step, none once it is over (or there was none).
    // Each item is dragged at most once per rescue.
    bool startNext(Outcome& outcome, std::optional<std::vector<BarItem>> items = std::nullopt);
    std::optional<double> step();
    // Measures a fresh reading (after the bar settled) and fills the outcome.
    void finish(Outcome& outcome);
    // The same over a walk already made (none: the bar could not be read).
    void finish(Outcome& outcome, std::optional<Census::Walk> reading);

private:
    std::vector<StrandRow> rows_;
    size_t next_ = 0;
    std::vector<std::pair<std::string, double>> saved_; // domain, value
    std::vector<ItemDrag::Neighbour> neighbours_;
    std::optional<double> fallback_;
    std::set<std::string> futile_;
    std::vector<std::string> attempted_;
    std::vector<platform::ax::Element> dragged_; // the items this rescue dragged
    bool draggedAlready(const BarItem& item) const;
    std::optional<ItemDrag::Run> run_;
    std::string runBundle_;
    const std::pair<std::string, double>* savedFor(const std::string& bundle) const;
};
// The measuring half: classifies the rows against a reading taken after the
// drags (none: the bar could not be read, so nothing is claimed rescued and
// the futility memory is left as it was).
void judgeRescue(const std::vector<StrandRow>& rows, const std::vector<std::string>& attempted,
                 const std::optional<std::set<std::string>>& stillStrandedBundles, Outcome& outcome);

// ---- arming -------------------------------------------------------------------

inline int64_t passGeneration = 0;
inline int autoRetries = 0;
inline std::optional<std::string> lastPostBootNote;
inline std::vector<double> driftArms; // wall times, oldest first

inline constexpr int retryLimit = 20;
inline constexpr double retryDelay = 60;
inline constexpr double busyDelay = 30;
inline constexpr double driftWindow = 3600;
inline constexpr double driftSpacing = 600;

void armPostBootPass(double delay = 45);
void armAfterSetupChange();
bool armAfterDrift(const std::string& reason, std::optional<double> now = std::nullopt);
bool driftArmAllowed(const std::vector<double>& previous, double now);
void postBootTick(int64_t gen);
// The decision on a walk's items: nothing to do, wait for idle, or a pass.
void postBootDecide(const std::vector<BarItem>& items, int64_t gen);
// Writes the note unless it repeats the last one.
void note(const std::string& text);

// Tests: every flag, counter, note and hook back to its start.
void resetForTests();

} // namespace orv::LayoutRestore

namespace orv::LayoutRestoreVerb {
inline constexpr bool remoteIsUserInitiated = false;
// Registers the restore-layout handler once.
void arm();
bool isArmed();
void resetForTests();
} // namespace orv::LayoutRestoreVerb
