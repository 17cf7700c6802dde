#pragma once
// Synthetic Command-drags of other applications' items and the idle gate
// every synthetic input of the app passes unless the person asked for it:
// where an item is dropped from its saved value and its neighbours', the
// drag itself (abandoned the moment the person touches the Mac), the seconds
// since the person's last input, and the memory of applications whose items
// a drag posted to its end did not move ("drag-futility.json" in the support
// folder), each forgotten a week after it was proven, all of them for a new
// display setup or when the person asks for a restore.
// No file of `app` fills its hook: `fastRouteExecutor` is a test seam
// (`tests/restore/ItemDragTest.cpp`, `LayoutRestoreTest.cpp`).
#include <memory>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.hpp"

#include "Orvelline/barstate/BarServices.hpp"

namespace orv::ItemDrag {

// Seconds without input after which unasked work that disturbs the bar may run.
inline constexpr double idleFloor = BarServices::inputIdleFloor;
// A reading of at least this many items must have one on a bar to count.
inline constexpr int readableFloor = 5;

struct Neighbour {
    double value = 0; // its saved position value
    double x = 0;     // its left edge now
};

// Between the nearest neighbours by value; right of the rightmost (upper x
// + 40), left of the leftmost (lower x - 20), or left of the fallback edge.
std::optional<double> targetX(double savedValue, const std::vector<Neighbour>& neighbours,
                              std::optional<double> fallbackLeftEdge);

// The item to drag: where it was seen and who it is, so that it can be found
// again when the bar changed under it.
struct Item {
    platform::Rect frame;
    std::string bundle;
    std::string label;
};

// How a drag went, as far as the drag itself knows (the caller reads the bar).
enum class DragResult { skipped, landedFast, posted, abandoned, lost, noSource };

// How a run reaches its drop: the fast route, then the Command-drag when the
// item did not land (unless the route's drag let go of it and it is back at
// the screen's left edge: it has nowhere to go); or the Command-drag alone,
// for an item whose drop lies at that edge: one drag answers for it.
enum class Way { fastFirst, commandDragOnly };

// A drag of the item to x made a step at a time: each step posts what is
// due and answers the pause before the next, none once the drag is over, so
// that a caller on the main thread lets the run loop turn in between.
class Run {
public:
    // `blocking`: the first step waits for the fast route (a walk and an
    // item move, run on a worker thread) instead of answering pauses until
    // it has run; for callers that block for the whole drag anyway.
    Run(const Item& item, double toX, bool blocking = false, Way way = Way::fastFirst);
    std::optional<double> step();
    // How it went; meaningful once step() answered none.
    DragResult result() const;

private:
    struct State;
    std::shared_ptr<State> s_;
};

// Whether a drop at x lands at the screen's left edge, where stranded items sit.
bool dropsAtEdge(double toX);

// How long a run waits for its fast route before it gives up on it.
inline constexpr double fastRouteLimit = 10;

// Where a run's fast route (a walk and an item move, with their waits) runs:
// never on the main thread, by default the drag's own serial queue. Tests
// set it to hold the job and run it when they choose.
inline std::function<void(std::function<void()>)> fastRouteExecutor;

// Drags the item to x (blocks the caller for the drag's length).
DragResult drag(const Item& item, double toX);

// The pointer path of the fallback drag: start (centre, at least x 4) and
// the number of steps (a step per 20 points, at least 12).
platform::Point dragStart(const platform::Rect& frame);
int dragSteps(platform::Point start, double toX);
// Whether the person touched the Mac `elapsed` seconds into a drag, given the
// seconds since each kind of input (the drag's own first move excused).
bool personIntervened(double elapsed, double sinceMove, double sinceKey, double sinceScroll);

// Seconds since the person's last input: the least of the seconds since the
// last mouse move, left mouse press, key press and scroll. Input within the
// app's own last drag is not the person's (unless the person took over).
double secondsSinceLastInput();

inline bool mayPostSyntheticInput(bool userInitiated, double idleSeconds, double floor) {
    return userInitiated || idleSeconds >= floor;
}

bool barReadable(int totalItems, int itemsOnABar);

// The futility memory.
inline constexpr double futileLifetime = 7 * 24 * 3600;
std::string futileStore();
// The applications in the file not yet stale.
std::set<std::string> loadFutile();
void saveFutile();
// The set in memory, read from the file once.
std::set<std::string> dragProvenFutile();
// Forgets every application and removes the file; `why` goes into the event log.
void forgetFutile(const std::string& why);
bool mayDrag(const std::string& bundle, const std::set<std::string>& provenFutile);
std::set<std::string> futileAfter(const std::vector<std::string>& attempted, const std::set<std::string>& stillStranded,
                                  const std::set<std::string>& existing);
// Adds the attempted identifiers still stranded and rewrites the file.
void recordDragOutcome(const std::vector<std::string>& attempted, const std::set<std::string>& stillStranded);
// Tests: forget the set in memory, so the next use reads the file again.
void resetFutileForTests();
// How many times the file was read in this process (it is read once).
int futileLoads();

} // namespace orv::ItemDrag
