#include "Orvelline/mover/DividerDrag.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/foundation/DragStyles.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/census/DividerPlanner.hpp"
#include "Orvelline/census/ItemText.hpp"
#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/barstate/SyntheticMouse.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "platform/events/Events.hpp"
#include "platform/events/SyntheticDrag.hpp"
#include "platform/runloop/ThreadSleep.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::DividerDrag {

namespace ev = platform::events;

namespace {

std::string whole(double v) {
    if (!std::isfinite(v)) return "0";
    return std::to_string(static_cast<long long>(std::trunc(v)));
}

bool ownProcess(int pid) {
    auto app = platform::ws::WindowServer::shared().app(pid);
    return app && app->bundleId && *app->bundleId == ORVELLINE_BUNDLE();
}

} // namespace

std::optional<platform::Rect> dividerFrame(const std::vector<BarItem>& items) {
    for (const BarItem& i : items)
        if (ItemText::containsIgnoringCase(i.label, "divider") && !ItemText::containsIgnoringCase(i.label, "always") &&
            ownProcess(i.pid))
            return i.frame;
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
