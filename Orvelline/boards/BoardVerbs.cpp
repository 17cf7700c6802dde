#include "Orvelline/boards/BoardVerbs.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "Orvelline/barstate/OwnItemNames.hpp"
#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/boards/SecondRowController.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/IconPlanEditor.hpp"
#include "Orvelline/census/ItemText.hpp"
#include "Orvelline/census/PlanIndex.hpp"
#include "Orvelline/conceal27/ButtonSide27.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/conceal27/HideRoom.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/curtain/LogoLook.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/WholeNumber.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/ui/Window.hpp"
#include "platform/intl/Unicode.hpp"

namespace orv {
namespace {

// The side a plan gives an item, and whether it came from the catch-all.
struct PlanPlace {
    PlanSide side = PlanSide::unknown;
    bool catchAll = false;
};
PlanPlace planPlace(const PlanIndex& index, const PlacedItem& item) {
    if (const auto e = index.entry(item)) return {e->second, false};
    return {index.side(item), true};
}

std::string catchAllText(const PlanPlace& p) { return p.catchAll ? " (catch-all)" : ""; }

} // namespace

// ---- move-icon ---------------------------------------------------------------------

namespace MoveIconVerb {

const std::string& requestName() {
    static const std::string name = RemoteVerb::nameFor(RemoteVerb::moveIconSuffix);
    return name;
}
const std::string& replyName() {
    static const std::string name = RemoteVerb::replyNameFor(requestName());
    return name;
}

std::optional<PlanSide> side(const std::string& name) {
    static const std::map<std::string, PlanSide> names = {
        {"main", PlanSide::keep},  {"mainstage", PlanSide::keep},      {"keep", PlanSide::keep},
        {"row1", PlanSide::hide},  {"hide", PlanSide::hide},           {"row2", PlanSide::alwaysHide},
        {"alwayshide", PlanSide::alwaysHide}};
    const auto it = names.find(platform::intl::asciiLower(name));
    if (it == names.end()) return std::nullopt;
    return it->second;
}

bool looksLikeBundleID(const std::string& bundle) {
    return !bundle.empty() && bundle.size() <= maxBundleBytes &&
           std::none_of(bundle.begin(), bundle.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; });
}

std::pair<std::string, bool> perform(const std::string& bundle, const std::string& sideName) {
    const auto to = side(sideName);
    if (!looksLikeBundleID(bundle) || !to) return {refusal, false};
    const PlacedItem item(bundle, bundle, "", "", 0, 0, 0, false, true);
    IconPlan plan = IconPlan::load();
    const auto edit = IconPlanEditor::setSide(item, *to, std::nullopt, plan);
    const bool twoDividers = Curtain::twoDividers();
    const PlanSide indexed = PlanIndex(plan, twoDividers).side(item);
    // Without the always-hidden pair, Row 2 is Row 1.
    const PlanSide expected = (*to == PlanSide::alwaysHide && !twoDividers) ? PlanSide::hide : *to;
    // An edit that would not land is not saved: the plan gains no entry for it.
    if (edit.ids.empty() || indexed != expected) {
        EventLog::record("move.missed", bundle + " -> " + zoneName(*to) + "; the plan would put it in " +
                                            zoneName(indexed) + ", nothing saved");
        return {"NOT MOVED: the saved plan would put " + bundle + " in " + zoneName(indexed) + "; nothing was saved.",
                false};
    }
    if (!plan.save(true)) {
        EventLog::record("move.missed", bundle + " -> " + zoneName(*to) + "; the plan could not be saved");
        return {"NOT MOVED: " + bundle + " could not be placed in the plan or the plan did not save.", false};
    }
    // The plan's write re-applies the concealment from macOS 27 (IconPlan::onWritten).
    EventLog::record("move.landed",
                     bundle + " -> " + zoneName(*to) + " (remote; " + ItemText::joined(edit.ids, ", ") + ")");
    return {bundle + ": the saved plan puts it in " + zoneName(indexed), true};
}

void arm() {
    if (isArmed()) return;
    RemoteVerb::handle(requestName(), [](const platform::Notification& request, RemoteVerb::Reply reply) {
        // A missing value, or one that is not text, reads as empty and is refused.
        const auto [text, ok] =
            perform(request.stringValue("bundle").value_or(""), request.stringValue("side").value_or(""));
        reply(text, ok, true);
    });
}

bool isArmed() { return RemoteVerb::hasHandler(requestName()); }

} // namespace MoveIconVerb

// ---- census ------------------------------------------------------------------------

namespace CensusVerb {

const std::string& requestName() {
    static const std::string name = RemoteVerb::nameFor(RemoteVerb::censusSuffix);
    return name;
}
const std::string& replyName() {
    static const std::string name = RemoteVerb::replyNameFor(requestName());
    return name;
}

namespace {

std::string yesNo(bool v, const char* yes = "yes", const char* no = "no") { return v ? yes : no; }

// Other items by x, ties in census order.
std::vector<const PlacedItem*> othersByX(const std::vector<PlacedItem>& placed) {
    std::vector<const PlacedItem*> others;
    for (const auto& p : placed)
        if (!p.ours) others.push_back(&p);
    std::stable_sort(others.begin(), others.end(), [](const PlacedItem* a, const PlacedItem* b) { return a->x < b->x; });
    return others;
}

std::string roomLine(const std::vector<PlacedItem>& placed) {
    const auto room = HideRoom::roomOnBuiltIn(placed);
    if (!room) {
        if (HideRoom::builtInIsSecondary())
            return "Built-in display: not the primary display, so nothing leaves the primary display for it; macOS's "
                   "Show Hidden Menu Bar Items holds what does not fit there";
        return "Built-in display: no room rule (setting off, no built-in display with a camera housing on, or the "
               "button is not on a bar)";
    }
    std::vector<std::string> names;
    for (const auto& bundle : room->apps) {
        std::string name = bundle;
        for (const auto& p : placed)
            if (p.bundle == bundle) {
                name = p.app;
                break;
            }
        names.push_back(name);
    }
    const double need = std::round(room->need); // halves away from zero
    return "Built-in display: " + wholeText(room->room) + " pt right of the camera · the closed bar needs " +
           wholeText(need) + " pt · " + (names.empty() ? "it fits" : "hidden to make room: " + ItemText::joined(names, ", ")) +
           (HideRoom::roomShrinkBlocked ? " (held: a step down brought macOS's button back)" : "");
}

std::pair<std::string, bool> concealedReport(const std::vector<PlacedItem>& placed, const PlanIndex& index,
                                             std::vector<std::string> lines) {
    const PlacedItem* button = nullptr;
    for (const auto& p : placed)
        if (p.ours && p.onBar && p.identifier == OwnItems::logoName) {
            button = &p;
            break;
        }
    const RevealLevel27 level = Curtain::revealLevel27();
    const auto& c = Concealer27::shared();
    const bool row2Open = !c.row2OpenedFor().empty();
    const auto& leaving = c.leavingWithCurtain();

    std::vector<std::string> stayLeft, leftNow, rightRows, itemLines;
    int mismatches = 0;
    const auto others = othersByX(placed);
    for (const PlacedItem* p : others) {
        const PlanPlace plan = planPlace(index, *p);
        const bool hidden = c.concealed().count(p->bundle) > 0;
        const bool forRoom = level == RevealLevel27::allHidden && !row2Open && c.roomApps.count(p->bundle) > 0;
        bool shouldHide = false;
        if (!row2Open) {
            if (level == RevealLevel27::allHidden)
                shouldHide = plan.side == PlanSide::hide || plan.side == PlanSide::alwaysHide;
            else if (level == RevealLevel27::rowOneShown)
                shouldHide = plan.side == PlanSide::alwaysHide;
        }
        const bool mismatch = plan.side != PlanSide::unknown && (shouldHide ? !hidden : hidden != forRoom);
        if (mismatch) ++mismatches;
        const bool macOSPlaces = ButtonSide27::macOSPlaces(p->bundle);
        const bool nearButtonY = button && std::fabs(p->y - button->y) < 30;
        const bool leftOfButton = !hidden && p->onBar && button && p->x < button->x && nearButtonY;
        if (leftOfButton) {
            leftNow.push_back(p->app);
            if (!macOSPlaces && (plan.side == PlanSide::keep || plan.side == PlanSide::unknown))
                stayLeft.push_back(p->app);
        }
        const bool rowRight = !hidden && !macOSPlaces && p->onBar &&
                              (plan.side == PlanSide::hide || plan.side == PlanSide::alwaysHide) && button &&
                              button->x < p->x && nearButtonY;
        if (rowRight) rightRows.push_back(p->app);

        std::string line = std::string("  ") + (hidden ? "hidden" : "on bar") + "  x " + wholeText(p->x) + "  " +
                           zoneName(plan.side) + catchAllText(plan) + "  " + p->fullName();
        if (std::find(leaving.begin(), leaving.end(), p->app) != leaving.end())
            line += "  (home folder: leaves with the curtain)";
        if (hidden && forRoom) line += "  (hidden to make room on the built-in display)";
        if (leftOfButton) line += std::string("  (left of the Orvelline button") + (macOSPlaces ? "; macOS places it" : "") + ")";
        if (rowRight) line += "  <- a row icon right of the button: it moves the button when the curtain opens";
        if (mismatch) line += std::string("  <- the curtain should ") + (shouldHide ? "hide" : "show") + " it";
        itemLines.push_back(std::move(line));
    }
    lines.push_back("macOS 27: rows are kept by hiding · " + std::string(caseName(level)) + " · " +
                    std::to_string(c.concealed().size()) + " apps hidden · " + std::to_string(others.size()) +
                    " icons; " + std::to_string(mismatches) + " not as the curtain should have them:");
    lines.push_back("Orvelline button x " + (button ? wholeText(button->x) : std::string("NOT MEASURED (not on the bar)")) +
                    " · " + std::to_string(stayLeft.size()) + " icons stay left of it with the curtain closed" +
                    (stayLeft.empty() ? "" : ": " + ItemText::joined(stayLeft, ", ")) + " · " + std::to_string(leftNow.size()) +
                    " left of it on the bar now" + " · " + std::to_string(rightRows.size()) +
                    " row icons right of it (each moves it when the curtain opens)" +
                    (rightRows.empty() ? "" : ": " + ItemText::joined(rightRows, ", ")));
    lines.push_back(roomLine(placed));
    lines.insert(lines.end(), itemLines.begin(), itemLines.end());
    return {ItemText::joined(lines, "\n"), true};
}

} // namespace

std::pair<std::string, bool> report(const std::optional<std::vector<BarItem>>& given) {
    if (!QVPermissionProbes::accessibility()) return {noGrant, false};
    const std::vector<BarItem> items = given ? *given : Census::menuBarItems();
    if (items.empty()) return {noIcons, false};

    const auto placed = BucketModel::placed(items);
    const auto anchors = BucketModel::zoneAnchors(placed);
    const bool measured = BucketModel::dividerMeasured(placed, anchors.dividerX);
    const bool twoDividers = Curtain::twoDividers();
    const PlanIndex index(IconPlan::load(), twoDividers);

    std::vector<std::string> lines;
    lines.push_back("divider measured: " + yesNo(measured, "yes", "NO") + " · divider x " +
                    (anchors.dividerX ? wholeText(*anchors.dividerX) : std::string("none on the bar")) +
                    " · collapsed: " + yesNo(Curtain::collapsed()) +
                    " · Row 2 open: " + yesNo(Curtain::alwaysHiddenExpanded));
    for (const auto& p : placed)
        if (p.ours)
            lines.push_back("  ours  x " + wholeText(p.x) + " w " + wholeText(p.width) + " y " + wholeText(p.y) + "  " +
                            (p.onBar ? "bar" : "off") + "  " + p.label);
    if (Concealer27::inUse()) return concealedReport(placed, index, std::move(lines));

    std::vector<std::string> itemLines;
    int mismatches = 0;
    const auto others = othersByX(placed);
    for (const PlacedItem* p : others) {
        const PlanSide real = BucketModel::realZone(p->x, anchors.dividerX, anchors.alwaysX, twoDividers);
        const PlanPlace plan = planPlace(index, *p);
        std::string line = "  x " + wholeText(p->x) + " y " + wholeText(p->y) + " " + (p->onBar ? "bar" : "off") +
                           "  " + zoneName(real) + "  " + p->fullName();
        if (plan.side != PlanSide::unknown && plan.side != real && !p->isPinnedBySystem()) {
            ++mismatches;
            line += std::string("  <- plan wants ") + zoneName(plan.side) + catchAllText(plan);
        }
        itemLines.push_back(std::move(line));
    }
    lines.push_back(std::to_string(others.size()) + " icons; " + std::to_string(mismatches) +
                    " not in the row the plan wants" + (measured ? ":" : " (rows NOT MEASURED without a divider):"));
    lines.insert(lines.end(), itemLines.begin(), itemLines.end());
    return {ItemText::joined(lines, "\n"), measured};
}

void arm() {
    if (isArmed()) return;
    RemoteVerb::handle(requestName(), [](const platform::Notification&, RemoteVerb::Reply reply) {
        Census::menuBarItemsOffMain([reply = std::move(reply)](std::vector<BarItem> items) {
            const auto [text, ok] = report(std::move(items));
            Stats::record("remote.census");
            reply(text, ok, true);
        });
    });
}

bool isArmed() { return RemoteVerb::hasHandler(requestName()); }

} // namespace CensusVerb

namespace RowVerb {

std::string summary(bool open, bool askedOpen, const std::optional<platform::Rect>& frame, bool curtainClosed,
                    const std::string& styleName) {
    const std::string frameText = frame ? "x " + wholeText(frame->minX()) + ", width " + wholeText(frame->width()) +
                                              ", height " + wholeText(frame->height())
                                        : std::string("none");
    return std::string("Row 1 strip ") + (open ? "open" : "closed") + " (asked to " + (askedOpen ? "open" : "close") +
           "); frame " + frameText + "; curtain " + (curtainClosed ? "closed" : "open") + "; style " + styleName + ".";
}

void arm() {
    if (isArmed()) return;
    RemoteVerb::handle(RemoteVerb::rowName(), [](const platform::Notification& request, RemoteVerb::Reply reply) {
        const bool open = request.boolValue("open").value_or(true);
        auto& row = SecondRowController::shared();
        if (open) {
            // The logo's screen, else the main one, else the first.
            std::optional<platform::ui::Screen> screen;
            if (auto button = LogoLook::button())
                if (auto* window = button->window()) screen = window->screen();
            if (!screen) screen = platform::ui::Screen::main();
            if (!screen) screen = platform::ui::Screen::primary();
            if (screen) row.show(*screen, false);
        } else {
            row.hide();
        }
        Stats::record("remote.row");
        platform::MainLoop::postAfter(settleSeconds, [open, reply = std::move(reply)] {
            const auto& r = SecondRowController::shared();
            const bool isOpen = r.isOpen();
            reply(summary(isOpen, open, r.rowFrame(), Curtain::collapsed(), LogoLook::name(LogoLook::style())),
                  isOpen == open, true);
        });
    });
}

bool isArmed() { return RemoteVerb::hasHandler(RemoteVerb::rowName()); }

} // namespace RowVerb

} // namespace orv
