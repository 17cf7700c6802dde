#pragma once
// How many icon positions this Mac remembers, and for how many apps, for the
// Menu Bar Items pane. Counting opens every app's preferences, so it runs off
// the main thread and the pane shows the last count.
#include <functional>
#include <optional>

namespace orv::RememberedPositions {

struct Count {
    int positions = 0;
    int apps = 0;
    friend bool operator==(const Count&, const Count&) = default;
};

// Main thread. The last count (none before the first lands), and a new
// count started off the main thread unless one runs; `changed` runs on the
// main thread when that count lands differing from the last one. A later
// call's `changed` replaces an earlier one still waiting.
std::optional<Count> last(std::function<void()> changed);

// A command-line render: counts now, on this thread, as the last count.
void countNow();

// Tests: no count yet, and none waited for.
void resetForTests();

} // namespace orv::RememberedPositions
