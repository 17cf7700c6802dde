// The restore pass's outcome in words.
#include "Orvelline/restore/LayoutRestore.hpp"

#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/restore/PlanReturn.hpp"

namespace orv::LayoutRestore {
namespace {

std::string names(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& n : list) out += (out.empty() ? "" : ", ") + n;
    return out;
}

const char* one(const std::vector<std::string>& list, const char* single, const char* many) {
    return list.size() == 1 ? single : many;
}

} // namespace

bool concealmentInUse() { return Concealer27::inUse(); }

std::string turnAwayMessage(bool restoreRunning, bool userInitiated) {
    if (restoreRunning)
        return userInitiated ? "A layout restore is already running; yours runs the moment it ends."
                             : "A layout restore is already running; this one was not started.";
    return userInitiated ? "Orvelline is moving icons for the account's layout; your restore runs right after."
                         : "Orvelline is moving icons for the account's layout; this one was not started.";
}

std::string sentence(const Outcome& o) {
    // A pass that did not run read nothing, whatever the grant.
    if (o.turnedAway)
        return "NOT MEASURED: another layout pass was moving icons, so this restore did not run. Nothing was changed.";
    if (!o.measured) return "NOT MEASURED: Accessibility is not granted, so the bar cannot be read. Nothing was changed.";
    if (o.barUnreadable)
        return "NOT MEASURED: the census came back with items but not one of them on any menu bar, which is a failed "
               "reading rather than an empty bar. Nothing was dragged. This clears on its own once the bar settles; it "
               "is usually a relaunch or a display change caught mid-relayout.";
    std::vector<std::string> parts;
    if (o.stageReclosed) parts.push_back("Closed the second stage back to your default.");
    if (!o.controlsReseated.empty())
        parts.push_back("Pulled the Orvelline button back onto the main stage. It always stays in front of the curtain, "
                        "so there is always a way back into the app.");
    if (!o.dragsSkippedProvenFutile.empty())
        parts.push_back("Left " + names(o.dragsSkippedProvenFutile) + " where " +
                        one(o.dragsSkippedProvenFutile, "it is", "they are") +
                        ": dragging them was already measured not to move them, and a second attempt would only take "
                        "your pointer for nothing.");
    if (!o.plannedReturned.empty())
        parts.push_back("Moved " + names(o.plannedReturned) + " back onto the main stage, where your arrangement puts " +
                        one(o.plannedReturned, "it", "them") + ".");
    if (!o.plannedStillHidden.empty())
        parts.push_back("Tried to move " + names(o.plannedStillHidden) +
                        " back onto the main stage and the bar says " + one(o.plannedStillHidden, "it", "they") +
                        " did not move.");
    if (!o.plannedNoRoom.empty())
        parts.push_back("Left " + names(o.plannedNoRoom) +
                        " behind the curtain: the main stage is full on this screen, and moving more icons onto it "
                        "would push the Orvelline button under the notch.");
    if (!o.orderFixed.empty())
        parts.push_back("Moved " + names(o.orderFixed) +
                        " back to the right of the Orvelline curtain icon, so the main stage ends with Orvelline again.");
    if (!o.orderStillWrong.empty())
        parts.push_back(names(o.orderStillWrong) + " " + one(o.orderStillWrong, "still sits", "still sit") +
                        " left of the Orvelline curtain icon" +
                        (o.dragsSkippedNotIdle ? " (the move waits until the Mac is idle)." : "; the drag did not take."));
    if (!o.orderNotMeasured.empty())
        parts.push_back("NOT MEASURED: the Orvelline button was not on the bar after moving " +
                        names(o.orderNotMeasured) + ", so whether " + one(o.orderNotMeasured, "it", "they") +
                        " now " + one(o.orderNotMeasured, "sits", "sit") +
                        " right of the curtain could not be read.");
    if (!o.strandedBefore.empty()) {
        if (!o.rescued.empty())
            parts.push_back("Rescued " + std::to_string(o.rescued.size()) + " stranded icon" +
                            (o.rescued.size() == 1 ? "" : "s") + " (" + names(o.rescued) + ").");
        if (o.controlCenterRestarted) parts.push_back("Restarted Control Center so its items re-read their places.");
        if (!o.stillStranded.empty()) {
            const auto& s = o.stillStranded;
            if (o.rescueNotMeasured)
                parts.push_back("NOT MEASURED: the bar could not be read after the rescue, so " + names(s) + " " +
                                one(s, "is", "are") + " not claimed rescued.");
            else if (o.onMacOS27)
                parts.push_back("Not on the menu bar right now: " + names(s) + ". Orvelline is not hiding " +
                                one(s, "it", "them") + "; macOS 27 has not placed " +
                                one(s, "this icon", "these icons") + " on the bar.");
            else
                parts.push_back("Lost by macOS at login: " + names(s) +
                                ". This is a macOS 26 bug: the system failed to hand " +
                                one(s, "this icon", "these icons") +
                                " to the menu bar when the app started. Quitting and reopening an app sometimes "
                                "re-seats its icon; a restart (or logging out and in) resets it reliably. Orvelline "
                                "checks the bar at every login and keeps your saved layout ready.");
        }
        if (o.dragsSkippedNotIdle)
            parts.push_back("The on-bar rescue was postponed: you were using the Mac, and Orvelline never moves the "
                            "pointer while you are. It retries when the machine is idle.");
    } else {
        parts.push_back("No icons are stranded: every third-party icon is laid out on the bar.");
    }
    if (!o.besideMenus.empty()) {
        const auto& b = o.besideMenus;
        parts.push_back("Not shown for lack of room: " + names(b) + ". " + one(b, "It is", "They are") +
                        " still on the menu bar, but macOS leaves out the icons that do not fit beside the front "
                        "app's menus; " +
                        one(b, "it comes", "they come") + " back when there is room.");
    }
    if (!o.intruders.empty())
        parts.push_back(std::to_string(o.intruders.size()) + " icon" + one(o.intruders, " sits", "s sit") +
                        " between the curtain and the Orvelline button (" + names(o.intruders) +
                        "); the button is meant to be the last thing in the main stage.");
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

std::string loggedSentence(const Outcome& o) {
    Outcome cut = o;
    for (auto* list : {&cut.strandedBefore, &cut.rescued, &cut.stillStranded, &cut.intruders, &cut.orderFixed,
                       &cut.orderStillWrong, &cut.dragsSkippedProvenFutile, &cut.plannedReturned,
                       &cut.plannedStillHidden, &cut.plannedNoRoom, &cut.orderNotMeasured, &cut.besideMenus})
        for (auto& label : *list) label = PlanReturn::logged(label);
    return sentence(cut);
}

bool landed(const Outcome& o) {
    return !o.turnedAway && o.measured && !o.barUnreadable && !o.rescueNotMeasured && o.stillStranded.empty() &&
           o.orderStillWrong.empty() && o.orderNotMeasured.empty() && o.plannedStillHidden.empty();
}

} // namespace orv::LayoutRestore
