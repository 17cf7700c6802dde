// The layout-sync self test's Main Stage groups: order planning, item keys,
// parking, seats beside the button and the button-first rule.
#include "Orvelline/layoutsync/LayoutSelfTestOrder.hpp"

#include <set>

#include "Orvelline/census/PlanIndex.hpp"
#include "Orvelline/census/StageKeys.hpp"
#include "Orvelline/layoutsync/LayoutRealize.hpp"
#include "Orvelline/layoutsync/LayoutSelfTestFixtures.hpp"
#include "Orvelline/restore/StageOrder.hpp"

namespace orv::LayoutSync::SelfTestFixtures {

namespace {

using StageOrder::Move;
const std::string button = StageOrder::buttonKey;
const std::string drovik = "com.example.drovik#drovik";

bool names(const std::vector<Move>& moves, const std::string& key) {
    return std::any_of(moves.begin(), moves.end(), [&](const Move& m) { return m.key == key; });
}

} // namespace

void orderPlanning(CheckList& c) {
    // This Mac's bar of 11 against the Air's order of 12; a to h are shared.
    const Order shared = {"a", "b", "c", "d", "e", "f", "g", "h"};
    const Order bar = {"a", "b", "only1", "c", "d", "only2", "e", "f", "g", "only3", "h"};
    const Order air = {"h", "a", "air1", "b", "c", "air2", "g", "d", "e", "air3", "f", "air4"};
    const auto planned = StageOrder::moves(bar, air);
    const Order after = StageOrder::apply(planned, bar);
    c.check("order: after the moves, every shared icon reads in the Air's order",
            only(after, shared) == only(air, shared));
    c.check("order: icons only this Mac has are never moved",
            std::all_of(planned.begin(), planned.end(), [&](const Move& m) { return has(air, m.key); }));
    c.check("order: icons already in order stay put (fewer moves than shared icons)",
            !planned.empty() && planned.size() < shared.size());
    c.check("order: nothing is lost or duplicated", sorted(after) == sorted(bar));
    c.check("order: an already-matching bar needs no moves", StageOrder::moves(after, air).empty());

    // The plan hides Drovik; a published order that still holds it.
    c.check("order: an icon the plan hides is never in the Main Stage order (Drovik, 2026-10-22)",
            !StageOrder::ordersOnStage(PlanSide::hide, false) && !StageOrder::ordersOnStage(PlanSide::alwaysHide, false));
    c.check("negative control: a Main Stage icon and one the plan never names are ordered",
            StageOrder::ordersOnStage(PlanSide::keep, false) && StageOrder::ordersOnStage(PlanSide::unknown, false));
    c.check("negative control: Orvelline's own items keep their own seat rules",
            StageOrder::ordersOnStage(PlanSide::hide, true) && StageOrder::ordersOnStage(PlanSide::alwaysHide, true));
    const Order live = {button, drovik, "a", "b", "c"};
    const Order published = {button, "a", "b", "c", drovik};
    c.check("decoy: following the published order as it stands drags Drovik",
            names(StageOrder::moves(live, published), drovik));
    const auto cleaned = StageOrder::moves(live, StageOrder::without(published, {drovik}));
    c.check("with the icons the plan hides taken out, Drovik is never moved and nothing else needs to be",
            cleaned.empty());

    const auto installed = [](const std::string&) { return true; };
    const PlacedItem finder("com.apple.finder", "Finder", "Finder");
    const std::string finderKey = "com.apple.finder#finder";
    PlacedItem weatherItem("com.zentrova.orvelline", "Orvelline", "Weather", "orvelline.weather");
    weatherItem.ours = true;
    const std::string weather = StageOrder::ownKey("orvelline.weather");
    c.check("an icon the plan puts in Row 1 is found hidden through the plan matcher",
            StageOrder::planHidden({finderKey}, {finder}, PlanIndex(plan({}, {"com.apple.finder"}), false, installed)) ==
                std::set<std::string>{finderKey});
    c.check("negative control: the same icon kept on the Main Stage is ordered",
            StageOrder::planHidden({finderKey}, {finder}, PlanIndex(plan({"com.apple.finder"}), false, installed)).empty());
    c.check("negative control: Orvelline's own item is never taken out by the plan",
            StageOrder::planHidden({weather}, {weatherItem},
                                   PlanIndex(plan({}, {"com.zentrova.orvelline"}), false, installed))
                .empty());

    c.check("order: a single shared icon needs no moves", StageOrder::moves({"a", "x"}, {"a", "y"}).empty());
    const Order reversed = {"d", "c", "b", "a"};
    c.check("order: a full reversal is solved",
            StageOrder::apply(StageOrder::moves({"a", "b", "c", "d"}, reversed), {"a", "b", "c", "d"}) == reversed);
    c.check("order: the first target icon, when it must move, goes left of a kept one",
            StageOrder::apply(StageOrder::moves({"b", "c", "a"}, {"a", "b", "c"}), {"b", "c", "a"}) ==
                Order{"a", "b", "c"});

    const Order edited = StageOrder::handEdit({"a", "b", "c", "d"}, {"b", "x", "a", "c", "d"}, {"a"});
    c.check("hand edit: only the moved icon changes place in the account order", only(edited, {"a", "b", "c", "d"}) ==
                                                                                     Order{"b", "a", "c", "d"});
    c.check("hand edit: an icon this Mac left out of place is NOT sent back (x never joins)",
            !has(edited, "x") && edited.size() == 4);
    c.check("hand edit: a moved icon new to the account is added beside its left neighbor",
            StageOrder::handEdit({"a", "b"}, {"a", "n", "b"}, {"n"}) == Order{"a", "n", "b"});
    c.check("decoy: leaving the Quarley's bar alone does NOT match the Air (the fixture can see it)",
            only(bar, shared) != only(air, shared));
}

void keysAndParking(CheckList& c) {
    using Item = StageOrder::KeyedItem;
    const std::string cc = "com.apple.controlcenter";
    const std::string drives = "com.example.drives";
    const auto five = StageOrder::keys({Item{cc, "Wi\u2011Fi, connected, 3 bars", ""},
                                        Item{drives, "Backup Disk: 42% full", ""},
                                        Item{"com.example.sallowmere", "Sallowmere", ""},
                                        Item{"com.example.sallowmere", "Sallowmere", ""},
                                        Item{"com.example.drovik", "Drovik: syncing", ""}},
                                       {"com.example.drovik"});
    c.check("keys: state after a comma or colon is not identity",
            at(five, 0) == cc + "#wifi" && at(five, 1) == drives + "#backupdisk");
    c.check("keys: twins are numbered left to right",
            at(five, 2) == "com.example.sallowmere#sallowmere" && at(five, 3) == "com.example.sallowmere#sallowmere#1");
    const auto elsewhere = StageOrder::keys({Item{cc, "Wi\u2011Fi, not connected", ""}, Item{drives, "Backup Disk: ejecting", ""}}, {});
    c.check("keys: the same icon on another Mac, in another state, gets the same key",
            at(elsewhere, 0) == at(five, 0) && at(elsewhere, 1) == at(five, 1));
    const auto paused = StageOrder::keys({Item{"com.example.drovik", "Paused", ""}}, {"com.example.drovik"});
    c.check("keys: an app with one icon is keyed by the app, so its state never changes its key",
            at(five, 4) == std::string("com.example.drovik") && at(paused, 0) == at(five, 4));
    c.check("keys: control: without that rule the state WOULD change the key",
            StageOrder::keys({Item{"com.example.drovik", "Drovik: syncing", ""}}, {}) !=
                StageOrder::keys({Item{"com.example.drovik", "Paused", ""}}, {}));

    const std::optional<double> barRow = 0.0;
    c.check("parked: an icon parked at x -1, y 1295 is not on the Main Stage (the 10:09pm snapshot)",
            !StageOrder::onStageRow(-1, 1295, barRow));
    c.check("parked: control: an icon on the bar at x 1066, y 5 is", StageOrder::onStageRow(1066, 5, barRow));
    c.check("parked: x -1 on the bar row is still refused (left-edge parking)",
            !StageOrder::onStageRow(-1, 5, barRow) && !StageOrder::onStageRow(-1, 5, std::nullopt));
}

void seatsAndButton(CheckList& c) {
    const double mid = seatBetween(273, 249);
    c.check("seat: a midpoint sits between its neighbors (Sallowmere 273, Wi-Fi 249)", mid > 249 && mid < 273);
    // Divider at 575; the button and its spacer at 573 and 547.
    c.check("seat: a midpoint inside the button/spacer band moves between the divider and the button",
            clearOfControls(561, 575, {573, 547}) == 574);
    c.check("seat: control: a seat outside the band is left alone",
            clearOfControls(530, 575, {573, 547}) == 530 && clearOfControls(600, 575, {573, 547}) == 600);
    const double plain = seatBetween(575, 547);
    c.check("seat: decoy: the plain midpoint WOULD split the button from the spacer", plain > 547 && plain < 573);

    const std::string camera = *StageOrder::pinnedBySystem.begin();
    c.check("order: the camera and microphone light is never asked to move",
            StageOrder::moves({"a", camera, "b"}, {camera, "a", "b"}).empty());

    const std::string weather = StageOrder::ownKey("orvelline.weather");
    const std::string clock = StageOrder::ownKey("orvelline.clock");
    c.check("button: a weather right of the button, ordered left of it, is on the wrong side",
            StageOrder::readoutsOnWrongSide({button, weather, "a"}, {weather, button, "a"}) ==
                std::vector<StageOrder::WrongSide>{{weather, true}});
    c.check("button: control: the same side on both is not reported",
            StageOrder::readoutsOnWrongSide({weather, button, "a"}, {weather, button, "a"}).empty());
    c.check("button: control: an order published before 507 (no button in it) reports nothing",
            StageOrder::readoutsOnWrongSide({button, weather, "a"}, {weather, "a"}).empty());
    c.check("button: the button itself is never asked to move",
            !names(StageOrder::moves({"a", button, "b", "c"}, {"c", "b", button, "a"}), button));
    c.check("button: when one readout must move, every readout left of the button is re-seated, in order (no shared seat)",
            StageOrder::readoutsLeftOfButton({button, clock, weather, "a"}, {weather, clock, button, "a"}) ==
                Order{weather, clock});
    c.check("button: a foreign icon whose key merely ends like ours is never taken for ours",
            !StageOrder::ownReadout("com.example.drovik#orvellineweather") &&
                StageOrder::ownReadout(weather) == std::string("orvelline.weather"));

    // A measured order with four icons left of the button.
    const Order raw = {"p", "q", "r", "s", button, "t", "u", "v", "w"};
    const Order first = StageOrder::buttonFirst(raw);
    c.check("button first: the measured order starts with the button, nothing left of it", at(first, 0) == button);
    c.check("button first: the icons it moves keep their sequence, just right of the button",
            first.size() >= 5 && Order(first.begin() + 1, first.begin() + 5) == Order{"p", "q", "r", "s"});
    c.check("button first: nothing is lost or repeated", sorted(first) == sorted(raw));
    const Order leading = {button, "a", "b"};
    c.check("button first: control: an order already starting with the button is unchanged",
            StageOrder::buttonFirst(leading) == leading);
    c.check("button first: control: an order with no button in it (before 507) is unchanged",
            StageOrder::buttonFirst({"a", "b", "c"}) == Order{"a", "b", "c"});
    c.check("button first: decoy: the raw order really does put four icons left of the button",
            std::find(raw.begin(), raw.end(), button) - raw.begin() == 4);
    const OrderSource published(raw, "the Air", 1, true);
    const OrderSource once(raw, "a persona", 2, false, "setup");
    c.check("button first: every followed order is button-first, whichever source it came from",
            at(published.order, 0) == button && at(once.order, 0) == button);
    const OrderSource withWeather({weather, "p", button, "q"}, "the Air", 3, true);
    c.check("button first: nothing Orvelline seats goes left of the button: no readout is ever asked there",
            StageOrder::readoutsLeftOfButton({button, weather, "p", "q"}, withWeather.order).empty());
    const Order bar = {button, "t", "p", "s", "q"};
    const auto planned = StageOrder::moves(bar, published.order);
    c.check("button first: the moves never place an icon left of the button",
            at(StageOrder::apply(planned, bar), 0) == button &&
                std::none_of(planned.begin(), planned.end(), [](const Move& m) {
                    return m.anchor == button && m.side == Move::Side::leftOf;
                }));

    c.check("seat: the Air's 12:21pm weather (687, divider 659) is NOT on the Main Stage, whatever the expanded bar showed",
            StageOrder::seatOnStage(687, 659) == false);
    c.check("seat: control: 658 against divider 659 is on the Main Stage", StageOrder::seatOnStage(658, 659) == true);
    c.check("seat: control: an unreadable seat is not measured, never on stage",
            !StageOrder::seatOnStage(std::nullopt, 659) && !StageOrder::seatOnStage(658, std::nullopt));
    c.check("button: one readout is seated between the divider and the button (659, 657 -> 658)",
            StageOrder::seatLeftOfButton(659, 657, 0, 1) == 658);
    const double one = StageOrder::seatLeftOfButton(659, 657, 0, 2);
    const double two = StageOrder::seatLeftOfButton(659, 657, 1, 2);
    c.check("button: two readouts keep their order, both inside the gap", 657 < two && two < one && one < 659);
}

} // namespace orv::LayoutSync::SelfTestFixtures
