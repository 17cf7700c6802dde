#include "Orvelline/mover/DividerDrag.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Orvelline/foundation/DragStyles.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/census/DividerPlanner.hpp"
#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/barstate/OwnItemNames.hpp"
#include "Orvelline/barstate/SyntheticMouse.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "platform/events/Events.hpp"
#include "platform/events/SyntheticDrag.hpp"
#include "platform/runloop/ThreadSleep.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "Orvelline/foundation/WholeNumber.hpp"

namespace orv::DividerDrag {

namespace ev = platform::events;

namespace {

std::string whole(double v) { return wholeText(v); }

bool ownProcess(int pid) {
    auto app = platform::ws::WindowServer::shared().app(pid);
    return app && app->bundleId && *app->bundleId == ORVELLINE_BUNDLE();
}

// The x span of the display whose bar holds the point (item coordinates,
// top-left origin, so a display's bar top is the primary's top minus its own).
std::optional<std::pair<double, double>> displaySpan(platform::Point p) {
    const auto screens = platform::ws::WindowServer::shared().screens();
    if (screens.empty()) return std::nullopt;
    double primaryTop = screens.front().frame.maxY();
    for (const auto& s : screens)
        if (s.primary) primaryTop = s.frame.maxY();
    for (const auto& s : screens) {
        const double top = primaryTop - s.frame.maxY();
        if (p.x >= s.frame.minX() && p.x < s.frame.maxX() && p.y >= top && p.y < top + 44)
            return std::make_pair(s.frame.minX(), s.frame.maxX());
    }
    return std::nullopt;
}

} // namespace

std::optional<platform::Rect> dividerFrame(const std::vector<BarItem>& items) {
    // Ours by bundle and autosave name: the label is for people.
    for (const BarItem& i : items)
        if (i.identifier == OwnItems::separatorName && ownProcess(i.pid)) return i.frame;
    return std::nullopt;
}

std::optional<platform::Rect> dividerFrame() { return dividerFrame(Census::menuBarItems()); }

int steps(double grabX, double targetX) {
    const double n = std::floor(std::abs(targetX - grabX) / 20);
    return n > 12 ? int(std::min(n, double(ev::kMaxDragSteps))) : 12;
}

Outcome place(double targetX) {
    if (!QVPermissionProbes::accessibility())
        return Outcome(false, std::nullopt, std::nullopt, false, "Accessibility is not granted, so the drag cannot be posted.");
    auto found = dividerFrame(Census::menuBarItems());
    if (!found)
        return Outcome(false, std::nullopt, std::nullopt, false, "Orvelline's divider is not readable in the census right now.");
    const double before = found->minX();
    if (!(before > 0))
        return Outcome(false, before, before, false,
                       "The divider is off-screen (x " + whole(before) +
                           "), so there is nothing on screen to grab. Free some room in the menu bar first (turning off "
                           "a Orvelline readout is usually enough), then try again.");
    const platform::Point grab{found->midX(), found->midY()};
    // A drag is only meaningful onto the divider's own bar: a target off it
    // would hold Command down for a drag that cannot land.
    const auto span = displaySpan(grab);
    if (!std::isfinite(targetX) || (span && (targetX < span->first || targetX >= span->second)))
        return Outcome(false, before, before, false,
                       "x " + whole(targetX) + " is off the display the divider is on" +
                           (span ? " (x " + whole(span->first) + " to " + whole(span->second) + ")" : std::string()) +
                           ", so the divider was not dragged.");
    auto source = ev::EventSource::create(ev::SourceState::HIDSystem);
    if (!source) return Outcome(false, before, before, false, "Could not create an event source.");
    const int n = steps(grab.x, targetX);

    ev::SyntheticDrag drag(source, grab, {targetX, grab.y}, DragStyles::divider(n),
                           {[](ev::Event& e) { SyntheticMouse::stamp(e, e.type); }, {}});
    drag.run([](double seconds) { platform::sleepThread(seconds); });

    auto again = dividerFrame(Census::menuBarItems());
    const std::string didNotMove = "The divider did not move. It is still at x " + whole(before) +
                                   "; macOS did not accept the synthetic drag.";
    if (!again) return Outcome(true, before, std::nullopt, false, didNotMove);
    const double after = again->minX();
    if (std::abs(after - targetX) <= tolerance)
        return Outcome(true, before, after, true, "The divider moved from x " + whole(before) + " to x " + whole(after) + ".");
    if (std::abs(after - before) > 4)
        return Outcome(true, before, after, false,
                       "The divider moved from x " + whole(before) + " to x " + whole(after) + ", which is not the " +
                           whole(targetX) + " that was asked for.");
    return Outcome(true, before, after, false, didNotMove);
}

Outcome placeWhereThePlanWantsIt() {
    const std::vector<PlacedItem> census = Census::placed();
    // A command-line run: a damaged plan is named, and only the running app
    // keeps the live file aside.
    std::string planProblem;
    const IconPlan plan = IconPlan::peek(&planProblem);
    std::optional<double> current;
    for (const PlacedItem& p : census)
        if (p.isMainDivider()) {
            current = p.x;
            break;
        }
    DividerAnalysis analysis = DividerPlanner::analyse(census, plan, current);
    DividerPlanner::noteDamagedPlan(analysis, plan, planProblem);
    if (analysis.refusal) return Outcome(false, current, current, false, *analysis.refusal);
    return place(analysis.targetX);
}

} // namespace orv::DividerDrag
