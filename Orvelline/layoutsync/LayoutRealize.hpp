#pragma once
// Realizing the followed layout on the live bar: an idle clock that waits
// for the Mac to be left alone, then the row pass (other apps' items dragged
// into their planned rows), the Main Stage order pass and the app's own
// readouts seated beside its button. One pass at a time owns the bar; a
// request that arrives meanwhile becomes one rerun. Everything here runs on
// the main thread; bar readings are taken off it and land back on it.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/StageKeys.hpp"

namespace orv::LayoutSync {

// One published Main Stage order: the order the bar follows now.
struct OrderSource {
    std::vector<std::string> order; // item keys, left to right, the button first
    std::string label;              // whose order it is, as the log names it
    double stamp = 0;               // this version of the order
    bool follow = false;            // this Mac rearranges to match it
    std::string setup;              // the display setup a pending order is for; empty: any

    OrderSource() = default;
    OrderSource(const std::vector<std::string>& order, std::string label, double stamp, bool follow,
                std::string setup = {});
    friend bool operator==(const OrderSource&, const OrderSource&) = default;
};

struct RowPass {
    std::vector<std::string> order; // identities, in moving order
    std::map<std::string, std::string> names;
    std::function<void(std::vector<std::string> moved, std::vector<std::string> left)> then;
    size_t step = 0;
    double consumed = 0;
    std::vector<std::string> moved;
    std::vector<std::string> left;
};

struct OrderPass {
    OrderSource src;
    bool forced = false;
    bool rerun = false;
    std::vector<std::string> ordered;
    std::vector<StageOrder::Move> plan;
    std::vector<std::string> firstKeys;
    size_t step = 0;
    std::vector<std::string> moved;
    std::vector<std::string> left;
    bool interrupted = false;
};

// The realization's state, in memory only: a relaunch starts idle.
struct Realization {
    bool realizePending = false;
    int realizeWaits = 0;
    int realizeGeneration = 0;
    double realizeDeadline = 0; // uptime seconds

    std::optional<OrderSource> pendingLocal;
    std::function<void(bool)> pendingDone;
    bool pendingLanded = false;

    bool rowReserved = false;
    int rowGeneration = 0;
    bool rowRerun = false;
    std::shared_ptr<RowPass> rowPass;
    double rowHeartbeat = -1; // uptime seconds

    std::shared_ptr<OrderPass> orderPass;
    bool ownReadoutsPending = false;
    std::map<double, int> orderRetries;
    std::map<double, int> readoutTries;
    std::optional<double> lastFollowArm; // uptime seconds
    std::optional<std::set<std::string>> lastFollowedKeys;
    // The readouts the drift check last found held where they are by the seat store, as it said them.
    std::vector<std::string> lastKept;
};
Realization& realization();
void resetRealizationForTests();

// ---- the scheduler ----------------------------------------------------------

inline constexpr double firstTickDelay = 25;
inline constexpr double tickPeriod = 60;
inline constexpr double giveUpAfter = 14400;
// The quiet moment every single drag waits for, and how long it waits.
inline constexpr double quietSeconds = 1.5;
inline constexpr double quietBudget = 3;
inline constexpr double quietPoll = 0.25;

void armRealize();
void realizeTick(int generation);
void realizeNow();
std::optional<OrderSource> orderSource();
// Setting nothing over a pending order ends it: its completion hears whether
// a pass matched it first.
void setPendingLocal(std::optional<OrderSource> source);
void finishPending(double stamp);
// A newer one-off order replaces the older, whose caller hears false.
void followOnce(const std::vector<std::string>& order, const std::string& label, const std::string& setup,
                std::function<void(bool)> done);
void waitForQuiet(double since, std::function<void(bool)> then);
void whenQuiet(double until, std::function<void(bool)> then);
bool passInFlight();

} // namespace orv::LayoutSync

// The passes, each in its own header; this one gathers them too.
#include "Orvelline/layoutsync/LayoutOrderPass.hpp"
#include "Orvelline/layoutsync/LayoutReadouts.hpp"
#include "Orvelline/layoutsync/LayoutRowPass.hpp"
#include "Orvelline/layoutsync/RealizeRetrySelfTest.hpp"
