#pragma once
// Places the app's own divider with a plain synthetic Command-drag to an x
// on the bar (the divider is one of the app's status items and shows up in
// the census like any other), and says what happened.
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/census/Census.hpp"

namespace orv {

namespace DividerDrag {

struct Outcome {
    bool attempted = false;       // a drag was posted
    std::optional<double> before; // the divider's x before the drag
    std::optional<double> after;  // its x after the drag (before, when nothing was posted)
    bool landed = false;          // it ended within the tolerance of the target
    std::string summary;          // one sentence for the person

    Outcome(bool attempted, std::optional<double> before, std::optional<double> after, bool landed, std::string summary)
        : attempted(attempted), before(before), after(after), landed(landed), summary(std::move(summary)) {}
};

// How far from the target the divider may end and still count as landed.
inline constexpr double tolerance = 60;

// The frame of this app's main divider (labelled "divider", not "always").
std::optional<platform::Rect> dividerFrame(const std::vector<BarItem>& items);
std::optional<platform::Rect> dividerFrame();

// Main thread; blocks about a second while the drag is posted.
Outcome place(double targetX);
// Drags the divider to the x the divider planner picks for the saved plan.
Outcome placeWhereThePlanWantsIt();

// Drag events between grab and target: |distance| / 20, at least 12 and at
// most the synthetic drag's cap.
int steps(double grabX, double targetX);

} // namespace DividerDrag

} // namespace orv
