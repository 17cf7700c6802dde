// The layout-sync self test's record groups: named layouts and their names,
// device identity, the publisher and follow gates, the layout's encoding and
// the move records.
#include "Orvelline/layoutsync/LayoutSelfTestRecords.hpp"

#include "Orvelline/census/StageKeys.hpp"
#include "Orvelline/layoutsync/LayoutSelfTestFixtures.hpp"
#include "Orvelline/layoutsync/LayoutSync.hpp"
#include "Orvelline/profiles/EditCarry.hpp"
#include "Orvelline/profiles/Personas.hpp"

namespace orv::LayoutSync::SelfTestFixtures {

namespace {

using Named = std::map<std::string, NamedLayout>;

std::optional<AccountLayout> arranged(double at) { return stamped(plan({"a"}), at, theQuarley, "the Quarley"); }

bool hasRecords(const std::optional<std::string>& bytes, const std::vector<std::string>& ids) {
    const auto l = bytes ? decode(*bytes) : std::nullopt;
    if (!l || !l->moves) return false;
    return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) { return l->moves->count(id) == 1; });
}

} // namespace

void namedLayouts(CheckList& c) {
    const Named added = NamedLayouts::merge({}, {{"n1", NamedLayout{"Desk", 1, arranged(1), {}}}});
    c.check("named: a layout another Mac added arrives", added.count("n1") == 1 && added.at("n1").isLive());
    const Named renamed = NamedLayouts::merge({{"n1", NamedLayout{"Desk", 1, {}, {}}}}, {{"n1", NamedLayout{"Office", 5, {}, {}}}});
    c.check("named: the newer name wins", renamed.count("n1") && renamed.at("n1").name == "Office");
    const Named local = {{"n1", NamedLayout{"Desk", 1, arranged(10), {}}}};
    const Named rename = {{"n1", NamedLayout{"Office", 5, {}, {}}}};
    const Named kept = NamedLayouts::merge(local, rename);
    c.check("named: a rename carrying no arrangement never erases the arrangement",
            kept.count("n1") && kept.at("n1").name == "Office" && kept.at("n1").layout == arranged(10));
    const Named tombstone = {{"n1", NamedLayout{"Desk", 1, arranged(10), 30.0}}};
    const Named deleted = NamedLayouts::merge(local, tombstone);
    c.check("named: a newer delete wins", deleted.count("n1") && !deleted.at("n1").isLive());
    const Named revived = NamedLayouts::merge({{"n1", NamedLayout{"Desk", 1, arranged(40), {}}}}, tombstone);
    c.check("named: an edit newer than the delete keeps the layout alive", revived.count("n1") && revived.at("n1").isLive());
    c.check("named: merging a file into itself is a no-op", NamedLayouts::merge(kept, kept) == kept);
    c.check("decoy: a whole-file replace WOULD erase the arrangement (the fixture can see it)",
            !rename.at("n1").layout.has_value());
    const Named alpha = {{"n1", NamedLayout{"Alpha", 7, {}, {}}}};
    const Named beta = {{"n1", NamedLayout{"Beta", 7, {}, {}}}};
    c.check("named: an equal-clock tie settles the same way in both directions",
            NamedLayouts::merge(alpha, beta) == NamedLayouts::merge(beta, alpha));

    c.check("names: a duplicate (any case) is refused", !nameIsFree("travel", {"Travel"}) && !nameIsFree("TRAVEL", {"Travel"}));
    c.check("names: the shared layout's own name is reserved", !nameIsFree(sharedName, {}));
}

void identityAndGates(CheckList& c, const SelfTestVault& vault) {
    using V = IdentityVerdict;
    const std::optional<std::string> f1 = std::string("fingerprint-1"), f2 = std::string("fingerprint-2");
    c.check("identity: the same hardware keeps its id", identityVerdict(f1, f1, std::nullopt, "the Air") == V::keep);
    c.check("identity: an id minted on other hardware is re-minted", identityVerdict(f1, f2, std::nullopt, "the Air") == V::remint);
    c.check("identity: a legacy id the account shows under another Mac's name is re-minted",
            identityVerdict(std::nullopt, f2, std::string("the Quarley"), "the Air") == V::remint);
    c.check("identity: control: a legacy id last used under this Mac's own name is bound, not changed",
            identityVerdict(std::nullopt, f2, std::string("the Air"), "the Air") == V::bind);
    c.check("identity: negative control: unreadable hardware never changes anything",
            identityVerdict(f1, std::nullopt, std::string("the Quarley"), "the Air") == V::keep &&
                identityVerdict(std::nullopt, std::nullopt, std::string("the Quarley"), "the Air") == V::keep);

    c.check("publisher: a readout missing from the publishing Mac's own stage is put back",
            StageOrder::publisherShouldRestore(1, 0));
    c.check("publisher: control: nothing missing means nothing to do", !StageOrder::publisherShouldRestore(0, 0));
    c.check("publisher: control: three tries per layout, then it waits for the next layout",
            StageOrder::publisherShouldRestore(1, 2) && !StageOrder::publisherShouldRestore(1, 3));

    const std::string button = StageOrder::buttonKey;
    const std::string weather = StageOrder::ownKey("orvelline.weather");
    c.check("follow: the first reading after a launch may act (an icon out of order at launch)",
            StageOrder::followGate(true, false, false, true));
    c.check("follow: control: an unchanged bar is not re-armed on every later reading",
            !StageOrder::followGate(false, false, false, true));
    c.check("follow: control: nothing acts inside the ten-minute cool-down",
            !StageOrder::followGate(true, true, true, false));
    const Order target = {button, weather, "a", "b"};
    const Order fell = {button, "a", "b"};
    c.check("follow: a readout that fell off the stage is seen though nothing is out of order",
            StageOrder::missingReadouts(fell, target) == Order{weather} && StageOrder::moves(fell, target).empty());
    const Order withForeign = {button, weather, "a", "com.example.drovik#drovik", "b"};
    const Order onStage = {button, weather, "a", "b"};
    c.check("follow: control: a readout already on the stage is not missing, and a foreign icon never is",
            StageOrder::missingReadouts(onStage, withForeign).empty() && StageOrder::moves(onStage, withForeign).empty());
    c.check("order: control: an ordinary icon out of place still moves",
            !StageOrder::moves({button, weather, "b", "a"}, onStage).empty());

    c.check("names: control: a fresh name is accepted", nameIsFree("Desk", {"Travel"}));
    c.check("named: this Mac's choice never syncs (not declared)",
            vault.isDeclared && !vault.isDeclared(Personas::layoutProfileKey));
}

void recordsAndEncoding(CheckList& c, const std::string& preOrder) {
    AccountLayout ordered = stamped(plan({"a"}, {"b"}), 5, theAir, "the Air");
    ordered.mainOrder = Order{"a", "b"};
    const auto wire = layoutBytes(ordered);
    c.check("a layout with an order round-trips through the wire", wire && decode(*wire) == ordered);
    const auto older = decode(preOrder);
    c.check("a layout from before order sync still decodes (mainOrder nil)", older && !older->mainOrder);

    // The Quarley moved m onto the Main Stage (200) and c into Row 1 (100);
    // its plan still shows them where they were.
    const IconPlan stale = plan({"a", "b", "c"}, {"m"});
    const IconPlan mine = plan({"a", "b", "c", "z"}, {"m"});
    AccountLayout theirs = stamped(stale, 300, theQuarley, "the Quarley");
    theirs.moves = MoveRecords{{"m", MoveRecord{"keep", std::string("a"), 200}}, {"c", MoveRecord{"hide", std::nullopt, 100}}};
    const IconPlan adopted = adopting(theirs, mine);
    c.check("records: the Quarley's move arrives and its stale row does not (exact rows)",
            has(adopted.show, "m") && !has(adopted.hide, "m") && has(adopted.hide, "c") && !has(adopted.show, "c"));
    AccountLayout plain = theirs;
    plain.moves.reset();
    const IconPlan planOnly = adopting(plain, mine);
    c.check("records: control: the plan alone puts the other Mac's moved icon back in Row 1",
            has(planOnly.hide, "m") && !has(planOnly.show, "m"));
    c.check("records: a layout written before records adopts exactly as before", planOnly == merge(stale, mine));
    c.check("records: a recorded icon returns after its neighbor, and the rest keep their order",
            applyingRecords(MoveRecords{{"m", MoveRecord{"keep", std::string("b"), 100}}}, stale) ==
                plan({"a", "b", "m", "c"}));
    c.check("records: an icon on neither plan is never added",
            applyingRecords(MoveRecords{{"ghost", MoveRecord{"keep", std::string("a"), 100}}}, stale) == stale);
    // This Mac moved n onto the Main Stage without a record; the other Mac's plan hides it.
    const IconPlan limit = adopting(stamped(plan({"a"}, {"n"}), 300, theQuarley, "the Quarley"), plan({"a", "n"}));
    c.check("records: known limit: without a record, that icon's stale row still wins",
            has(limit.hide, "n") && !has(limit.show, "n"));
    const MoveRecords newer = {{"m", MoveRecord{"keep", std::nullopt, 300}}};
    const MoveRecords taken = recording({DisplayProfiles::Move{"m", PlanSide::hide, std::nullopt}}, 250, newer);
    c.check("records: an older stamp never replaces a newer one", taken == newer);
    const auto every = everyPlacement(plan({"a", "b"}, {"c"}, {"d"}));
    c.check("records: everyPlacement names every icon in its row",
            every == Placements{{"a", PlanSide::keep, std::nullopt},
                                {"b", PlanSide::keep, std::string("a")},
                                {"c", PlanSide::hide, std::nullopt},
                                {"d", PlanSide::alwaysHide, std::nullopt}});

    AccountLayout here = stamped(plan({"a"}), 400, theAir, "the Air");
    here.moves = MoveRecords{{"a", MoveRecord{"keep", std::nullopt, 400}}};
    AccountLayout there = stamped(plan({"b"}), 390, theQuarley, "the Quarley");
    there.moves = MoveRecords{{"b", MoveRecord{"hide", std::nullopt, 390}}};
    const std::string hereBytes = layoutBytes(here).value_or("");
    c.check("records: the newer local edit takes the other Mac's record too",
            hasRecords(resolve(hereBytes, layoutBytes(there).value_or("")), {"a", "b"}));
    there.editedAt = 410;
    const auto won = resolve(hereBytes, layoutBytes(there).value_or(""));
    const auto wonLayout = won ? decode(*won) : std::nullopt;
    c.check("records: the newer incoming edit keeps this Mac's record too",
            hasRecords(won, {"a", "b"}) && wonLayout && wonLayout->editedAt == 410);
    c.check("control: identical records leave the file alone", !resolve(hereBytes, hereBytes));
    const auto bare = layoutBytes(stamped(plan({"a"}), 400, theAir, "the Air"));
    const auto bareLayout = bare ? decode(*bare) : std::nullopt;
    c.check("records: a layout from an older build has no records key and still decodes",
            bare && bare->find("\"moves\"") == std::string::npos && bareLayout && !bareLayout->moves);
    c.check("records: they round-trip through the account file", decode(hereBytes) == here);
}

} // namespace orv::LayoutSync::SelfTestFixtures
