#pragma once
// Two watchers of the live bar against the plan. The drift watch notes when
// items the plan puts on the Main Stage change rows or come and go, and asks
// for a layout-restore pass when some slid behind the curtain; it does not
// run while the rows are held by concealment (macOS 27). The hand-move
// learner writes the row a person dragged an item into back into the plan.
// Main thread only; the state lives for the process and is never stored.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/PlacedItem.hpp"

namespace orv {

struct DriftSeen {
    PlanSide row = PlanSide::keep; // the zone the item really sits in
    int32_t pid = 0;               // 0 when not found
    int64_t x = 0;                 // left edge, truncated
    friend bool operator==(const DriftSeen&, const DriftSeen&) = default;
};

using DriftSnapshot = std::map<std::string, DriftSeen>; // identity -> what was seen

struct DriftFlip {
    std::string identity;
    std::optional<PlanSide> was; // absent: not tracked before
    std::optional<PlanSide> now; // absent: not tracked now
    friend bool operator==(const DriftFlip&, const DriftFlip&) = default;
};

namespace DriftWatch {

inline constexpr double pollSeconds = 120;
inline constexpr double minSpacing = 30;
inline constexpr double armDelay = 3;

// Starts the watch once: the poll timer, launch and quit notices, a first check.
void arm();
bool isArmed();
// Schedules one check at least `after` seconds away, coalescing reasons.
void soon(const std::string& reason, double after);
// One check at once; the bar is read off the main thread and judged when it lands.
void check(const std::string& trigger);
// The check's work over a census already read; `startNanos` is when the
// check started (monotonic), for the duration it logs.
void checkWith(const std::vector<BarItem>& items, const std::string& trigger, int64_t startNanos);

// Row changes only, ordered by identity.
std::vector<DriftFlip> flips(const DriftSnapshot& was, const DriftSnapshot& now);
// (moves: both rows present, presence: one absent), each in the order given.
std::pair<std::vector<DriftFlip>, std::vector<DriftFlip>> split(const std::vector<DriftFlip>& flips);

// Tests: back to the state at start (the timer and observers removed).
void resetForTests();
// Tests: the last snapshot, and whether a check is scheduled.
const std::optional<DriftSnapshot>& lastSnapshot();
bool checkScheduled();

} // namespace DriftWatch

namespace HandMoves {

inline constexpr double settleSeconds = 1.5;

// What the arrangement keeper tells the learner: after a settle, record.
void learn(const std::set<std::string>& domains, bool reordered);
// The learner's work for changes learned at `learnedAt` (main thread; the
// bar is walked off it and the plan written when that walk lands).
void record(const std::set<std::string>& domains, double learnedAt, bool reordered);
// A person's drag of the divider is their word on every item it passed:
// after a settle, each item the plan puts on the other side of the divider
// than the bar shows takes the side the bar shows (macOS 27 hides by the
// plan, so there it learns nothing). The divider's toggle follows it first.
void learnDivider();
// The plan's edits for one reading of the bar: the names changed, each
// "App: item: from -> to" (the plan is changed in place).
std::vector<std::string> dividerSides(const std::vector<PlacedItem>& placed, bool twoDividers, IconPlan& plan);

} // namespace HandMoves

} // namespace orv
