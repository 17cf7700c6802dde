#include "Orvelline/boards/SecondRowSelfTest.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "Orvelline/boards/HideZoneGlow.hpp"
#include "Orvelline/boards/RemovalDiff.hpp"
#include "Orvelline/boards/RowDrag.hpp"
#include "Orvelline/boards/RowMove.hpp"
#include "Orvelline/boards/SecondRowController.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/curtain/Reveal.hpp"
#include "Orvelline/curtain/RevealRouting.hpp"
#include "Orvelline/foundation/CheckList.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "platform/ui/Screen.hpp"

namespace orv::SecondRowSelfTest {

namespace {

using Row = SecondRowController;
using RowMove::Anchor;
using Side = ItemMover::Side;

BucketTile fixture(const std::string& bundle, double x, PlanSide zone, bool intentional = false) {
    std::string app = bundle;
    std::transform(app.begin(), app.end(), app.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return BucketTile(PlacedItem(bundle, app, "item", "", x, 0, 0, false, true), zone, true, intentional, false);
}

bool hasBundle(const std::vector<BucketTile>& tiles, const std::string& bundle) {
    return std::any_of(tiles.begin(), tiles.end(), [&](const BucketTile& t) { return t.item.bundle == bundle; });
}

bool removedHas(const std::vector<RemovalDiff::Entry>& removed, const std::string& bundle) {
    return std::any_of(removed.begin(), removed.end(), [&](const RemovalDiff::Entry& e) { return e.bundle == bundle; });
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string id(const std::string& bundle, const std::string& label) { return bundle + '\x01' + label; }

} // namespace

int32_t run() {
    CheckList list;
    auto check = [&list](const std::string& label, bool ok) { list.check(label, ok); };

    // ---- reveal routing
    check("Row 1 is the DEFAULT reveal style", RevealTrigger::secondRow());
    check("click in empty space toggles the row", RevealRouting::forClick(true) == RevealAction::toggleRow);
    check("scroll up opens the row, scroll down closes it",
          RevealRouting::forScroll(true, true) == RevealAction::openRow &&
              RevealRouting::forScroll(false, true) == RevealAction::closeRow);
    check("negative control: with the row switched off, the gestures expand the bar in place",
          RevealRouting::forClick(false) == RevealAction::toggleBar &&
              RevealRouting::forScroll(true, false) == RevealAction::expandBar &&
              RevealRouting::forScroll(false, false) == RevealAction::collapseBar);

    // ---- row tiles
    const BucketTile A = fixture("a", 100, PlanSide::keep), B = fixture("b", -30000, PlanSide::hide),
                     C = fixture("c", 400, PlanSide::keep), D = fixture("d", -9176, PlanSide::hide),
                     E = fixture("e", -1, PlanSide::keep), Z = fixture("z", -40000, PlanSide::alwaysHide, true);
    const std::vector<BucketTile> four = {A, B, C, D}, full = {A, B, C, D, Z};
    const auto row4 = Row::rowTiles(four, true, {});
    const bool allOff = std::all_of(row4.begin(), row4.end(), [](const BucketTile& t) { return t.item.x < -1; });
    check("the row holds exactly the off-screen items (" + std::to_string(row4.size()) + " of 4)",
          row4.size() == 2 && allOff);
    check("negative control: an on-screen item never enters the row", !hasBundle(row4, "a") && !hasBundle(row4, "c"));
    check("the x = -1 boundary itself is NOT off-screen (matches BarItem.isOffscreen)",
          Row::rowTiles({E}, true, {}).empty());
    check("negative control: an empty bar yields an empty row", Row::rowTiles({}, true, {}).empty());
    const auto plain = Row::rowTiles(full, false, {});
    check("a plain opening leaves Row 2 out", std::none_of(plain.begin(), plain.end(), [](const BucketTile& t) {
              return t.zone == PlanSide::alwaysHide;
          }));
    const auto option = Row::rowTiles(full, true, {});
    check("negative control: an Option opening includes Row 2, first",
          !option.empty() && option.front().item.bundle == "z");

    // ---- the row move's anchors
    check("a drop on a live slot goes left of that neighbor",
          RowMove::anchor(PlanSide::hide, 1, 3, {0, 1, 2}) == Anchor::neighbor(1, Side::leftOf));
    check("a slot whose icon is not on screen falls back to the last live one",
          RowMove::anchor(PlanSide::hide, 1, 3, {0, 2}) == Anchor::neighbor(2, Side::rightOf));
    check("an empty Row 2 is aimed at through its spacer (the decoy the old engine refused)",
          RowMove::anchor(PlanSide::alwaysHide, std::nullopt, 2, {}) == Anchor::row2Spacer());
    check("an empty Row 1 goes left of the main divider, an empty Main Stage right of it",
          RowMove::anchor(PlanSide::hide, std::nullopt, 0, {}) == Anchor::mainDivider(Side::leftOf) &&
              RowMove::anchor(PlanSide::keep, std::nullopt, 0, {}) == Anchor::mainDivider(Side::rightOf));
    check("negative control: no row chosen, nothing to aim at",
          !RowMove::anchor(PlanSide::unknown, std::nullopt, 0, {}).has_value());

    // ---- bar height
    const auto screens = platform::ui::Screen::screens();
    if (!screens.empty()) {
        check("an item at the top of the primary screen is at bar height", OwnItems::atBarHeight(3));
        check("decoy: an item parked at the screen's bottom corner is NOT at bar height",
              !OwnItems::atBarHeight(screens.front().frame().height() - 24));
    }

    // ---- the Row 2 button and the fit
    check("an empty Row 2 still gets its button (plain 'Row 2')", Row::row2Held(0) == -1);
    check("the held-back count names Row 2's off-screen icons", Row::row2Count(full) == 1 && Row::row2Count(four) == 0);
    const auto narrow = Row::fit(std::vector<double>(25, 34), 1512, 982);
    check("25 narrow items on a 14-inch screen all fit the ONE line, nothing capped",
          narrow == Row::Fit{25, 0});
    const std::vector<double> wide(70, 240);
    const auto capped = Row::fit(wide, 1512, 982);
    check("seventy WIDE items are capped to the line rather than wrapping (" + std::to_string(capped.shown) +
              " shown, " + std::to_string(capped.overflow) + " over)",
          capped.shown >= 1 && capped.overflow >= 1);
    const std::vector<BucketTile> seventy(
        70, BucketTile(PlacedItem("b", "A", "L", "", -5, 0, 0, false, true), PlanSide::hide, true, true, false));
    check("the row is ONE line whether it holds nothing or seventy items",
          Row::contentHeight({}, 1512) == 46 && Row::contentHeight(seventy, 1512) == 46);
    const std::vector<double> shownWidths(wide.begin(), wide.begin() + capped.shown);
    double used = 0;
    for (double w : shownWidths) used += w;
    used += 6 * double(std::max(0, capped.shown - 1));
    check("what fits really fits: the shown widths + reserved chrome stay inside the line", used <= 1197);
    check("negative control: an empty row is never 'capped'", Row::fit({}, 1512, 982) == Row::Fit{0, 0});

    // ---- hints
    const std::string over = Row::hintText(40, 30, "");
    check("the hint SAYS how many did not fit", contains(over, "30 more"));
    check("and it says where the rest are", contains(over, "Menu Bar Items"));
    check("negative control: with nothing over, the hint is exactly the standing line",
          Row::hintText(40, 0, "") == Row::standingHint);
    check("negative control: an empty row still says it is empty",
          Row::hintText(0, 0, "").rfind("Nothing is hidden right now", 0) == 0);

    // ---- removal notes
    using RemovalDiff::Entry;
    const std::string own = ORVELLINE_BUNDLE();
    const std::vector<Entry> pre = {{id("com.a", "on-bar"), "AppA", "com.a"},
                                    {id("com.b", "parked"), "AppB", "com.b"},
                                    {id("com.c", "off-screen"), "AppC", "com.c"},
                                    {id("com.scan", "icon"), "ScanSnap", "com.scan"},
                                    {id("com.quit", "icon"), "Quitter", "com.quit"},
                                    {id(own, "divider"), "Orvelline", own}};
    const std::vector<Entry> post(pre.begin(), pre.begin() + 3);
    const std::set<std::string> running = {"com.a", "com.b", "com.c", "com.scan", own};
    const auto removed = RemovalDiff::removed(pre, post, running, own);
    check("the ScanSnap scenario: the vanished still-running item is the ONE removal found",
          removed.size() == 1 && removed.front() == pre[3]);
    check("negative control: a parked item is never reported as removed", !removedHas(removed, "com.b"));
    check("negative control: an off-screen (hidden) item is never reported as removed", !removedHas(removed, "com.c"));
    check("negative control: an app that QUIT explains its own icon; not a removal", !removedHas(removed, "com.quit"));
    check("negative control: Orvelline's own items never enter the removal note", !removedHas(removed, own));
    check("negative control: identical censuses yield no removals",
          RemovalDiff::removed(pre, pre, running, own).empty());
    const std::string removalNote = RemovalDiff::note(removed);
    check("the removal sentence names the app and the way back",
          contains(removalNote, "ScanSnap") && contains(removalNote, "settings"));
    check("negative control: no removals, no sentence", RemovalDiff::note({}).empty());
    const Entry dup{id("com.d", "x"), "D", "com.d"};
    check("a duplicate identity is reported once", RemovalDiff::removed({dup, dup}, {}, {"com.d"}, own).size() == 1);

    // ---- moved-left notes
    const Entry dragged{id("", "Item-0"), "ChatGPTHelper", ""};
    const RemovalDiff::Positioned candidate{dragged, 1173};
    auto leftNote = [&](double x) { return RemovalDiff::movedLeftNote(candidate, {{dragged, x}}); };
    const std::string far = leftNote(80);
    check("the ChatGPT scenario: the dragged item landing far left is named, with the way back",
          contains(far, "ChatGPTHelper") && contains(far, "not something Orvelline did"));
    check("negative control: a small reflow shift is never a sentence", leftNote(1050).empty());
    check("negative control: a RIGHTWARD move is never a sentence", leftNote(1600).empty());
    check("negative control: an item that went off-screen (hidden) is not a left-move", leftNote(-9000).empty());
    check("negative control: a vanished item belongs to `removed`, not here",
          RemovalDiff::movedLeftNote(candidate, {}).empty());
    check("negative control: no dragged candidate, no sentence",
          RemovalDiff::movedLeftNote(std::nullopt, {{dragged, 80}}).empty());

    // ---- the glow boundary
    check("with the divider on the bar, the boundary IS the divider",
          HideZoneGlow::boundary(900, {700, 1100}) == 900.0);
    check("with the divider evicted, the boundary is the EVICTION EDGE (leftmost visible)",
          HideZoneGlow::boundary(std::nullopt, {1176, 1225, 1857}) == 1176.0);
    check("negative control: a deep-negative (evicted) divider x never becomes the boundary",
          HideZoneGlow::boundary(-3830, {1176, 1857}) == 1176.0);
    check("negative control: parked residue (x = 2, the measured value) never becomes the boundary",
          HideZoneGlow::boundary(std::nullopt, {-1, 2, 1176}) == 1176.0);
    check("negative control: an empty bar has no boundary and no glow",
          !HideZoneGlow::boundary(std::nullopt, {}).has_value());

    // ---- the run origin
    check("the tile run ends at the close control's slot (right-aligned)",
          Row::tileRunOriginX(shownWidths, 1512) + used == 1466);
    check("an empty run collapses to the right edge, not the left", Row::tileRunOriginX({}, 1512) == 1466);
    check("a FITTED run never invades the label + hint's reserved seats", Row::tileRunOriginX(shownWidths, 1512) >= 254);

    // ---- drop notes
    check("a drop note replaces the hint entirely", Row::hintText(3, 0, "Dropbox will move.") == "Dropbox will move.");
    check("negative control: with no drop note the standing hint is unchanged",
          contains(Row::standingHint, "glowing left end"));
    check("every hint teaches the gesture that WORKS: the glow, never the dead drop",
          !contains(Row::standingHint, "down here") && !contains(Row::emptyHint, "down here"));

    // ---- the menu-bar hit test
    if (!screens.empty()) {
        const auto& first = screens.front();
        const auto left = first.auxiliaryTopLeftArea(), right = first.auxiliaryTopRightArea();
        const double x = left ? left->midX() : first.frame().midX();
        check("a point macOS itself calls menu bar is recognized", RowDrag::inMenuBar({x, 10}));
        check("negative control: a point far below the bar is NOT", !RowDrag::inMenuBar({x, 400}));
        if (left && right && right->minX() > left->maxX())
            check("negative control: the notch gap is NOT menu bar",
                  !RowDrag::inMenuBar({(left->maxX() + right->minX()) / 2, 10}));
    }

    return list.summary();
}

} // namespace orv::SecondRowSelfTest
