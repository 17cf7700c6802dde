#pragma once
// The one reader of the menu bar: a walk over every running application's
// extras menu bar through Accessibility, yielding one BarItem per status
// item, bounded by a time budget checked before each application and a
// messaging timeout on every element it talks to.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/accessibility/Accessibility.hpp"
#include "platform/graphics/Geometry.hpp"

namespace orv {

// One menu-bar item read through Accessibility, the app's own included.
struct BarItem {
    int32_t pid = 0;
    std::string app;        // localized name, else bundle id, else "pid <n>"
    std::string label;      // description, else title, else app
    std::string identifier; // own items carry their autosave name here
    platform::Rect frame;   // global points, top-left origin
    platform::ax::Element el;

    double x() const { return frame.minX(); }
    // Pushed off the left edge of the screen (by the curtain). The bound is -1.
    bool isOffscreen() const { return x() < -1; }
    // Opens the item's menu as a click would; the result is ignored.
    void press() const;
};

namespace Census {

struct SlowApp {
    std::string name;
    double ms = 0;
    friend bool operator==(const SlowApp&, const SlowApp&) = default;
};

struct Walk {
    std::vector<BarItem> items; // running-application order, then each extras bar's order
    bool truncated = false;     // the budget ran out before every application was looked at
    int skipped = 0;            // applications not looked at when truncated
    int phantoms = 0;           // children dropped for a position x of exactly 0
    double ms = 0;              // the whole walk, on the monotonic clock
    int visited = 0;            // applications actually queried
    std::vector<std::string> unanswered; // applications asked that did not answer in time, in walk order
    std::vector<SlowApp> slowest; // at most three, slowest first
    bool onMainThread = false;
};

// Every entry point walks with this budget (seconds); the census dump raises it.
extern std::atomic<double> walkBudget;
// The Accessibility messaging timeout set on every element the walk reads.
inline constexpr float perAppTimeout = 0.1f;
// A walk longer than this (milliseconds) is logged.
inline constexpr double slowWalkMs = 150;

// Statistics of the last landed walk. Whichever thread lands a walk writes
// them (a synchronous census lands on its caller), so each is atomic; two
// walks landing at once may leave a mix of both.
extern std::atomic<bool> lastWalkTruncated;
extern std::atomic<int> lastWalkSkipped;
extern std::atomic<int> lastWalkPhantoms;
extern std::atomic<double> lastWalkMs;
// Set whenever an entry point refuses because this is the installed copy run
// under another responsible process; never cleared.
extern std::atomic<bool> lastWalkRefusedForeign;
// Walks run on the main thread since launch (or the last reset): each holds
// it for as long as the bar takes to answer.
extern std::atomic<int> walksOnMainThread;

// Synchronous census on the calling thread: empty without walking when the
// gate refuses; otherwise one walk, landed.
std::vector<BarItem> menuBarItems();
std::vector<BarItem> hiddenItems();
// Items of other processes pushed off the left edge (x below -1), in order.
std::vector<BarItem> hiddenItems(const std::vector<BarItem>& items);

// Main thread. One shared walk on a background queue, landed on the main
// thread: callers arriving while a walk is in flight receive that walk.
// `done` receives nothing when the gate refused (called at once then).
void walkOffMain(std::function<void(std::optional<Walk>)> done);
void menuBarItemsOffMain(std::function<void(std::vector<BarItem>)> done);
// The same, but the walk starts after this call: one already under way
// (begun before the bar changed) is not joined.
void walkFreshOffMain(std::function<void(std::optional<Walk>)> done);

// The raw walk on the calling thread: checks only the Accessibility trust,
// does not land.
Walk walk(double budget);
// Records the walk's statistics and passes the app's own item identifiers
// on (on the main thread).
void land(const Walk& walk);

// The gate: Accessibility can list icons, and this is not the installed copy
// run under another responsible process (that refusal is flagged).
bool mayWalk();
// False exactly for the installed copy under another responsible process.
bool mayWalkOtherApps(bool installed, bool selfResponsible);
// Whether this process is its own responsible process (false when a
// terminal or another tool launched it).
bool selfIsResponsible();
// Processes that never own a status item: XPC services and WebKit helpers.
bool neverOwnsStatusItem(const std::optional<std::string>& bundlePath, const std::optional<std::string>& bundleID);

// Asks for the Accessibility grant: the system's prompt for this app.
void requestAccess();

// Successive off-main walks of one caller: each walk started through this
// object makes the results of earlier ones stale, and a stale result is
// dropped instead of delivered. Main thread only.
class WalkGeneration {
public:
    void walkOffMain(std::function<void(std::optional<Walk>)> done);
    void menuBarItemsOffMain(std::function<void(std::vector<BarItem>)> done);
    uint64_t current() const { return *value_; }
    int dropped() const { return *dropped_; }

private:
    std::shared_ptr<uint64_t> value_ = std::make_shared<uint64_t>(0);
    std::shared_ptr<int> dropped_ = std::make_shared<int>(0);
};

// Returns once no off-main walk is running (the process is about to end:
// a walk must not outlive the state it reads).
void waitForWalks();

// Tests: forget the last-walk statistics and any walk in flight's waiters.
void resetForTests();

} // namespace Census

namespace QVPermissionProbes {
// Whether this process is trusted for Accessibility, asked without a prompt.
bool accessibility();
} // namespace QVPermissionProbes

} // namespace orv
