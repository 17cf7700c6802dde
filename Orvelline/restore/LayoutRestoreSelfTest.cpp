// The pure rules behind a restore pass, on fixed fixtures: no bar is read,
// nothing is moved, and the launch-stage default is read from a scratch
// suite, so the person's defaults are never touched.
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/ScratchSuite.hpp"
#include "Orvelline/restore/ItemDrag.hpp"
#include "Orvelline/restore/LaunchStage.hpp"
#include "Orvelline/restore/LayoutRestore.hpp"
#include "Orvelline/restore/PlanReturn.hpp"
#include "Orvelline/restore/RestoreSelfTests.hpp"
#include "Orvelline/restore/StageGuard.hpp"
#include "Orvelline/restore/StrandedItems.hpp"
#include "platform/defaults/Defaults.hpp"

namespace orv::LayoutRestoreSelfTest {
namespace {

struct Run {
    int failures = 0;
    void check(const std::string& label, bool ok) {
        std::printf("%s %s\n", ok ? "PASS" : "FAIL", label.c_str());
        std::fflush(stdout);
        if (!ok) ++failures;
    }
};

StrandRow row(const std::string& bundle, double x, bool ours = false, bool onBar = true) {
    return {bundle, bundle, x, ours, onBar};
}

bool holds(const std::vector<StrandRow>& rows, const std::string& bundle, std::optional<double> x = std::nullopt) {
    for (const auto& r : rows)
        if (r.bundle == bundle && (!x || r.x == *x)) return true;
    return false;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> bundles(const std::vector<StrandRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.bundle);
    return out;
}

void stranded(Run& t) {
    const std::string own = ORVELLINE_BUNDLE();
    const std::vector<StrandRow> rows = {row("com.electron.wispr-flow", -1),
                                         row("com.google.Chrome", 2),
                                         row("com.evernote.Evernote", -3891),
                                         row("com.getdropbox.dropbox", 1547),
                                         row("com.1password.1password", -1, false, false),
                                         row(own, 2, true),
                                         row(own, 0, true, false)};
    const auto s = StrandedItems::classify(rows);
    t.check("edge-frozen foreign items are stranded",
            holds(s, "com.electron.wispr-flow", -1) && holds(s, "com.google.Chrome", 2));
    t.check("a window-server-PARKED foreign item is stranded too (the measured boot shape)",
            holds(s, "com.1password.1password"));
    t.check("and nothing else is", s.size() == 3);
    t.check("decoy: a deliberately hidden item (deep negative x, bar-height y) is never stranded",
            !holds(s, "com.evernote.Evernote"));
    t.check("decoy: our own items are left to our own watchdogs, parked or at the edge", !holds(s, own));
    t.check("negative control: a healthy bar strands nothing",
            StrandedItems::classify({row("com.getdropbox.dropbox", 1547), row("com.evernote.Evernote", -3891)}).empty());
}

void stageGuard(Run& t) {
    const std::map<std::string, double> ladder = {{"orvelline.logo", 698},
                                                  {"orvelline.hide.toggle", 692},
                                                  {"orvelline.hide.separator", 720},
                                                  {"orvelline.hide.separator2", 995}};
    auto with = [&](double logo) {
        auto s = ladder;
        s["orvelline.logo"] = logo;
        return s;
    };
    const std::vector<std::string> logo = {"orvelline.logo"};
    t.check("negative control: the shipped ladder itself has no swallowed control",
            StageGuard::swallowedControls(ladder).empty());
    t.check("a logo seated past the curtain is swallowed", StageGuard::swallowedControls(with(800)) == logo);
    t.check("decoy: a logo tied exactly AT the curtain is NOT swallowed (measured healthy)",
            StageGuard::swallowedControls(with(720)).empty());
    t.check("a tied logo IS reported for quiet rank normalization", StageGuard::tiedControls(with(720)) == logo);
    t.check("negative control: a strictly-ordered ladder has no ties", StageGuard::tiedControls(ladder).empty());
    t.check("decoy: a control with no seat at all is the eaten-seat restore's job, not this",
            StageGuard::swallowedControls({{"orvelline.hide.separator", 720}}).empty());
    t.check("decoy: with no curtain seat there is no boundary to enforce",
            StageGuard::swallowedControls({{"orvelline.logo", 9999}}).empty());
}

void order(Run& t) {
    const std::vector<StrandRow> rows = {row("com.zentrova.tarrowindrive", 1156), row("com.getdropbox.dropbox", 1351),
                                         row("com.evernote.Evernote", 1100),      row("com.example.keyless", 1150),
                                         row(ORVELLINE_BUNDLE(), 1140, true),      row("com.parked.app", 2)};
    const std::map<std::string, double> ranks = {
        {"com.zentrova.tarrowindrive", 666}, {"com.evernote.Evernote", 6300}, {"com.getdropbox.dropbox", 447}};
    auto rank = [&](const std::string& b) -> std::optional<double> {
        auto it = ranks.find(b);
        return it == ranks.end() ? std::nullopt : std::optional(it->second);
    };
    const auto fixes = MainStageOrder::fixes(1185.0, 720.0, rows, rank);
    auto names = [&](const std::string& b) {
        for (const auto& f : fixes)
            if (f.bundle == b) return true;
        return false;
    };
    t.check("the drifted main-stage icon is the one and only fix",
            fixes.size() == 1 && fixes[0].bundle == "com.zentrova.tarrowindrive" && fixes[0].savedRank == 666);
    t.check("decoy: a hidden-rank icon left of the pivot is second-stage, never dragged",
            !names("com.evernote.Evernote"));
    t.check("decoy: a keyless icon is reported, never dragged on a guess", !names("com.example.keyless"));
    t.check("negative control: no pivot reading means no claim",
            MainStageOrder::fixes(std::nullopt, 720.0, rows, rank).empty());
    t.check("negative control: no curtain rank means no main/second verdict, so no drags",
            MainStageOrder::fixes(1185.0, std::nullopt, rows, rank).empty());
    t.check("negative control: an ordered bar needs no fixes", MainStageOrder::fixes(1100.0, 720.0, rows, rank).empty());
}

void boundary(Run& t) {
    const std::vector<StrandRow> rows = {row("a", 1380), row("b", 1392), row("c", 1200)};
    t.check("intruder detection: strictly between the two",
            bundles(StageBoundary::intruders(1375.0, 1389.0, rows)) == std::vector<std::string>{"a"});
    t.check("negative control: no curtain reading means no claim, never a guess",
            StageBoundary::intruders(std::nullopt, 1389.0, rows).empty());
    t.check("negative control: a curtain right of the button (inverted bar) claims nothing",
            StageBoundary::intruders(1400.0, 1389.0, {row("a", 1395)}).empty() &&
                StageBoundary::intruders(1389.0, 1389.0, {row("a", 1395)}).empty());
}

void targets(Run& t) {
    const std::vector<ItemDrag::Neighbour> n = {{545, 1500}, {720, 1375}};
    t.check("a bracketed rank lands between its neighbours", ItemDrag::targetX(642, n, std::nullopt) == 1437.5);
    t.check("a rank right of everything lands right of the rightmost known neighbour",
            ItemDrag::targetX(100, n, std::nullopt) == 1540);
    t.check("a rank left of everything lands left of the leftmost known neighbour",
            ItemDrag::targetX(900, n, std::nullopt) == 1355);
    t.check("no rank and no neighbours falls back to the visible left edge", ItemDrag::targetX(0, {}, 1200.0) == 1180);
    t.check("negative control: nothing known at all refuses rather than inventing",
            !ItemDrag::targetX(0, {}, std::nullopt));
}

void idleGate(Run& t) {
    const double floor = ItemDrag::idleFloor;
    t.check("automatic + busy machine = no synthetic input", !ItemDrag::mayPostSyntheticInput(false, 4, floor));
    t.check("automatic + idle machine = allowed", ItemDrag::mayPostSyntheticInput(false, 900, floor));
    t.check("automatic + 90s with no input (Kelvaro dictating, 2026-10-21) = no synthetic input",
            !ItemDrag::mayPostSyntheticInput(false, 90, floor));
    t.check("user-initiated is always allowed (the click is the consent)",
            ItemDrag::mayPostSyntheticInput(true, 0, floor) && ItemDrag::mayPostSyntheticInput(true, 9999, floor));
}

void futility(Run& t) {
    using S = std::set<std::string>;
    t.check("an unknown bundle is still eligible for its ONE attempt", ItemDrag::mayDrag("com.example.new", {}));
    t.check("positive control: a bundle measured not to move is never dragged again",
            !ItemDrag::mayDrag("com.example.stuck", {"com.example.stuck"}));
    t.check("a dragged bundle that is STILL stranded is marked futile", ItemDrag::futileAfter({"a"}, {"a"}, {}) == S{"a"});
    t.check("negative control: a bundle that MOVED stays eligible forever", ItemDrag::futileAfter({"a"}, {}, {}).empty());
    t.check("negative control: a bundle we never attempted is unmeasured, not futile",
            ItemDrag::futileAfter({}, {"b"}, {}).empty());
    t.check("decoy: the memory accumulates rather than replacing what it already knew",
            ItemDrag::futileAfter({"b"}, {"b"}, {"a"}) == (S{"a", "b"}));
}

void census(Run& t) {
    const int floor = ItemDrag::readableFloor;
    t.check("39 items and NOT ONE on a bar is a failed read, so nothing may be dragged", !ItemDrag::barReadable(39, 0));
    t.check("negative control: the same 39 items with a normal bar stay readable", ItemDrag::barReadable(39, 39));
    t.check("negative control: one item on the bar is enough to be a reading", ItemDrag::barReadable(39, 1));
    t.check("decoy: an EMPTY census is not the failed-read case, it is simply empty", ItemDrag::barReadable(0, 0));
    t.check("decoy: a tiny census with none on a bar is not evidence either", ItemDrag::barReadable(3, 0));
    t.check("the floor is a real threshold, not decoration",
            !ItemDrag::barReadable(floor, 0) && ItemDrag::barReadable(floor - 1, 0));
    LayoutRestore::Outcome o;
    o.barUnreadable = true;
    const auto s = LayoutRestore::sentence(o);
    t.check("an unreadable bar says NOT MEASURED and never claims a clean bar",
            contains(s, "NOT MEASURED") && contains(s, "failed reading") && !contains(s, "No icons are stranded"));
}

void remote(Run& t) {
    // What the verb's pass may do on a Mac in use, not the constant itself.
    const auto busy = LayoutRestore::consentFor(LayoutRestoreVerb::remoteIsUserInitiated, 0);
    t.check("a REMOTE restore never claims a person's consent (2026-09-07: an agent's restore dragged the pointer "
            "across the screen while Kelvaro worked)",
            !busy.mayDrag && !busy.mayRecloseStage);
}

void budget(Run& t) {
    auto logo = [](double x) { return std::optional(platform::Rect({x, 0}, {26, 24})); };
    const std::vector<double> three = {28, 28, 28};
    t.check("plan return: a button already under the notch admits no icons",
            PlanReturn::budget(logo(842), 948, three, 8) == 0);
    t.check("plan return: 86pt of room admits two 28pt icons and refuses the third",
            PlanReturn::budget(logo(1034), 948, three, 8) == 2);
    t.check("plan return: an unseen button admits nothing", PlanReturn::budget(std::nullopt, 948, three, 8) == 0);
    t.check("plan return: a wide first icon that does not fit stops the budget there",
            PlanReturn::budget(logo(1034), 948, {90, 28}, 8) == 0);
    t.check("control: plenty of room admits every icon", PlanReturn::budget(logo(1400), 948, three, 8) == 3);
}

void planWords(Run& t) {
    LayoutRestore::Outcome refused;
    refused.plannedNoRoom = {"DecoyApp"};
    const auto r = LayoutRestore::sentence(refused);
    t.check("plan return: a refused move is said in words, naming the app and why",
            contains(r, "DecoyApp") && contains(r, "notch"));
    LayoutRestore::Outcome moved;
    moved.plannedReturned = {"DecoyApp"};
    t.check("plan return: a measured return is reported as moved",
            contains(LayoutRestore::sentence(moved), "Moved DecoyApp back onto the main stage"));
}

void remoteGate(Run& t) {
    const double floor = ItemDrag::idleFloor;
    t.check("negative control: that constant is what gates the remote drag, so flipping it back fails here",
            !ItemDrag::mayPostSyntheticInput(LayoutRestoreVerb::remoteIsUserInitiated, 5, floor) &&
                ItemDrag::mayPostSyntheticInput(!LayoutRestoreVerb::remoteIsUserInitiated, 5, floor));
    t.check("negative control: the floor is a real threshold",
            !ItemDrag::mayPostSyntheticInput(false, floor - 1, floor) &&
                ItemDrag::mayPostSyntheticInput(false, floor, floor));
}

void sentences(Run& t) {
    using O = LayoutRestore::Outcome;
    auto said = [](const O& o) { return LayoutRestore::sentence(o); };
    O unmeasured;
    unmeasured.measured = false;
    const auto u = said(unmeasured);
    t.check("an unreadable bar says NOT MEASURED, never 'all clear'",
            contains(u, "NOT MEASURED") &&
                u == "NOT MEASURED: Accessibility is not granted, so the bar cannot be read. Nothing was changed.");
    O lost;
    lost.onMacOS27 = false;
    lost.strandedBefore = lost.stillStranded = {"Wispr Flow"};
    const auto l = said(lost);
    t.check("an item nothing could move is reported by name, with the honest way back",
            contains(l, "Wispr Flow") && contains(l, "macOS 26 bug") && contains(l, "resets it reliably"));
    t.check("negative control: a reopen is 'sometimes', never promised (bzbmenu failed two relaunches the same "
            "evening Chrome's worked)",
            contains(l, "sometimes re-seats"));
    O on27 = lost;
    on27.onMacOS27 = true;
    const auto s27 = said(on27);
    t.check("macOS 27: an icon off the bar is named without blaming the macOS 26 bug",
            contains(s27, "Wispr Flow") && contains(s27, "Orvelline is not hiding it") && !contains(s27, "macOS 26"));
    O rescued;
    rescued.strandedBefore = rescued.rescued = {"Claude"};
    const auto rs = said(rescued);
    t.check("a rescue that landed says so and names the icon",
            contains(rs, "Rescued 1 stranded icon") && contains(rs, "Claude"));
    O postponed;
    postponed.strandedBefore = postponed.stillStranded = {"Claude"};
    postponed.dragsSkippedNotIdle = true;
    t.check("a postponed rescue says WHY (the person was using the Mac)", contains(said(postponed), "postponed"));
    O reseated;
    reseated.controlsReseated = {"orvelline.logo"};
    const auto rz = said(reseated);
    t.check("a reseated control says the button is back and why it can never hide",
            contains(rz, "Pulled the Orvelline button back") && contains(rz, "always stays in front of the curtain"));
    O fixed;
    fixed.orderFixed = {"Tarrowin Drive"};
    const auto f = said(fixed);
    t.check("a fixed drift names the icon and restates the rule",
            contains(f, "Tarrowin Drive") && contains(f, "ends with Orvelline"));
    O wrong;
    wrong.orderStillWrong = {"Tarrowin Drive"};
    const auto w = said(wrong);
    t.check("a drag that did not take is reported as exactly that",
            contains(w, "still sits left") && contains(w, "did not take"));
    t.check("negative control: a healthy measured bar reads as healthy", contains(said(O{}), "No icons are stranded"));
}

void launchStage(Run& t) {
    // On a scratch suite: the person's own "launchStageClosed" is never written.
    ScratchSuite suite("orvelline.selftest.launch-stage");
    platform::Defaults* store = suite.defaults();
    if (store) store->remove(LaunchStage::closedKey);
    t.check("the closed-at-launch default is ON with nothing stored", store && LaunchStage::closedAtLaunch(*store));
    if (store) store->set(LaunchStage::closedKey, platform::Value(false));
    t.check("negative control: an explicit off is honoured", store && !LaunchStage::closedAtLaunch(*store));
}

} // namespace

int32_t run() {
    Run t;
    stranded(t);
    stageGuard(t);
    order(t);
    boundary(t);
    targets(t);
    idleGate(t);
    futility(t);
    census(t);
    remote(t);
    budget(t);
    planWords(t);
    remoteGate(t);
    sentences(t);
    launchStage(t);
    if (t.failures == 0)
        std::printf("\nALL CHECKS PASSED\n");
    else
        std::printf("\n%d FAILURE(S)\n", t.failures);
    std::fflush(stdout);
    return t.failures == 0 ? 0 : 1;
}

} // namespace orv::LayoutRestoreSelfTest
