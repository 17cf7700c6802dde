#include "Orvelline/census/DividerSelfTest.hpp"

#include <algorithm>
#include <cstdio>
#include <set>

#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/DividerPlanner.hpp"
#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/census/PlanIndex.hpp"
#include "Orvelline/census/PositionScale.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/foundation/ScratchSuite.hpp"
#include "Orvelline/census/CensusServices.hpp"
#include "Orvelline/census/ProfileImport.hpp"
#include "platform/defaults/Defaults.hpp"

namespace orv::DividerSelfTest {
namespace {

constexpr const char* kScratchSeats = "orvelline.selftest.seats";
constexpr const char* kFinder = "com.apple.finder";
constexpr const char* kSafari = "com.apple.Safari";
constexpr const char* kDock = "com.apple.Dock";

std::string fmt(const char* pattern, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern, v);
    return buf;
}

std::string orNil(const std::optional<double>& v) { return v ? fmt("%.0f", *v) : "nil"; }

IconPlan commonPlan() { return plan({std::string(kSafari) + "-Item-0"}, {std::string(kFinder) + "-Item-0"}); }

std::vector<PlacedItem> separableBar() {
    return bar({{kFinder, "One", 100}, {kFinder, "Two", 200}, {kSafari, "Three", 300}, {kSafari, "Four", 400}});
}

void analysisChecks(CheckList& c) {
    auto finder = ProfileImport::split(std::string(kFinder) + "-Item-0");
    auto safari = ProfileImport::split(std::string(kSafari) + "-Item-0");
    c.check("fixture bundle ids resolve (positive control for the matcher)",
            finder && finder->bundle == kFinder && safari && safari->bundle == kSafari);

    const auto sep = DividerPlanner::analyse(separableBar(), commonPlan(), std::nullopt);
    c.check("separable plan is satisfied exactly (" + std::to_string(sep.agreed) + "/" + std::to_string(sep.scored) + ")",
            sep.perfect());
    c.check("separable plan puts the divider in the gap (" + std::to_string(static_cast<long long>(sep.targetX)) + ")",
            sep.targetX > 200 && sep.targetX < 300);
    c.check("separable plan names no Command-drags", sep.misplaced.empty());

    const auto inter = DividerPlanner::analyse(
        bar({{kFinder, "One", 100}, {kSafari, "Two", 200}, {kFinder, "Three", 300}, {kSafari, "Four", 400}}),
        commonPlan(), std::nullopt);
    c.check("negative control: an unsatisfiable plan is not reported as perfect", !inter.perfect());
    c.check("negative control: it names the remaining drags (" + std::to_string(inter.misplaced.size()) + ")",
            !inter.misplaced.empty());
    c.check("negative control: it still picks the best available position (" + std::to_string(inter.agreed) + "/" +
                std::to_string(inter.scored) + ")",
            inter.agreed == 3 && inter.misplaced.size() == 1);
    c.check("negative control: the drag instruction says which way to drag",
            !inter.misplaced.empty() && inter.misplaced.front().instruction().find("divider") != std::string::npos);

    const auto off = DividerPlanner::analyse(bar({{kFinder, "One", -30000}, {kSafari, "Two", 400}}), commonPlan(),
                                             std::nullopt);
    c.check("an off-screen item is reported as unreadable", off.unreadable.size() == 1);
    c.check("negative control: the off-screen item is NOT scored (scored=" + std::to_string(off.scored) + ")",
            off.scored == 1 && !off.refusal);
    const auto allOff = DividerPlanner::analyse(bar({{kFinder, "One", -30000}, {kSafari, "Two", -29000}}), commonPlan(),
                                                std::nullopt);
    c.check("negative control: a bar with EVERY item off-screen is refused outright", allOff.refusal.has_value());
    c.check("empty plan is refused", DividerPlanner::analyse(separableBar(), IconPlan(), std::nullopt).refusal.has_value());
    c.check("empty census is refused",
            DividerPlanner::analyse({}, plan({}, {std::string(kFinder) + "-Item-0"}), std::nullopt).refusal.has_value());

    auto withOwn = separableBar();
    withOwn.emplace_back("com.zentrova.orvelline", "Orvelline", "divider", "", 150, 0, 0, true, true);
    const auto own = DividerPlanner::analyse(withOwn, commonPlan(), std::nullopt);
    c.check("our own items are excluded from scoring", own.perfect() && own.scored == sep.scored);
}

void planIndexChecks(CheckList& c) {
    const bool two = CurtainState::twoDividers();
    auto probe = [](const std::string& label, const std::string& identifier = "") {
        return PlacedItem(kFinder, "x", label, identifier, 1);
    };
    auto sideOf = [&](const IconPlan& p, const PlacedItem& item) { return PlanIndex(p, two).side(item); };
    const std::string f = std::string(kFinder) + "-";
    const IconPlan split = plan({f + "Bluetooth"}, {f + "Battery"});
    c.check("split app: named item resolves to its own side (keep)", sideOf(split, probe("Bluetooth")) == PlanSide::keep);
    c.check("split app: the other named item resolves the other way (hide)",
            sideOf(split, probe("Battery")) == PlanSide::hide);
    c.check("split app: normalisation survives punctuation (Wi-Fi vs WiFi)",
            sideOf(plan({f + "WiFi"}, {f + "Battery"}), probe("Wi-Fi")) == PlanSide::keep);
    c.check("split app: a sub-bundle suffix matches on its tail (sample.module.cpu \u2192 CPU)",
            sideOf(plan({f + "com.example.module.time"}, {f + "com.example.sample.module.cpu"}), probe("CPU")) ==
                PlanSide::hide);
    c.check("negative control: an unnameable item in a split app is ambiguous, never guessed",
            sideOf(split, probe("Item-0")) == PlanSide::unknown);
    c.check("the AXIdentifier names an item whose description cannot",
            sideOf(split, probe("status menu", "Bluetooth")) == PlanSide::keep);
    c.check("negative control: an identifier matching nothing stays ambiguous",
            sideOf(split, probe("status menu", "NotAnythingWeKnow")) == PlanSide::unknown);
    c.check("a whole app on one side needs no naming at all",
            sideOf(plan({}, {f + "Item-0", f + "Item-1"}), probe("anything")) == PlanSide::hide);
    const PlacedItem safariItem(kSafari, "x", "z", "", 1);
    c.check("special.AllOtherItems is the catch-all for unmentioned apps",
            sideOf(plan({IconPlan::catchAllId}, {f + "Item-0"}), safariItem) == PlanSide::keep);
    c.check("negative control: with no catch-all, an unmentioned app has no opinion",
            sideOf(plan({}, {f + "Item-0"}), safariItem) == PlanSide::unknown);
}

void scaleChecks(CheckList& c) {
    const std::vector<PositionScale::Anchor> a = {{100, 900}, {200, 700}, {400, 100}};
    const auto at150 = PositionScale::position(150, a), at300 = PositionScale::position(300, a);
    c.check("position interpolates between anchors (150 \u2192 " + orNil(at150) + ")",
            at150 && std::abs(*at150 - 800) <= 1);
    c.check("position falls with x, matching the measured direction", at150.value_or(0) > at300.value_or(0));
    c.check("negative control: no extrapolation past the right-hand anchor", !PositionScale::position(900, a));
    c.check("negative control: no extrapolation past the left-hand anchor", !PositionScale::position(10, a));
    c.check("negative control: one anchor is not a scale", !PositionScale::position(150, {{100, 900}}));
}

std::optional<double> seededValue(const std::vector<std::pair<std::string, double>>& seeded, const std::string& name) {
    for (const auto& [n, v] : seeded)
        if (n == name) return v;
    return std::nullopt;
}

void ladderChecks(CheckList& c) {
    const std::vector<std::string> names = {
        "orvelline.logo",   "orvelline.clock",   "orvelline.weather",     "orvelline.battery",
        "orvelline.bluetooth", "orvelline.wifi", "orvelline.metrics",     "orvelline.combined",
        "orvelline.hide.toggle", "orvelline.hide.separator", "orvelline.hide.marker2", "orvelline.hide.separator2"};
    const std::set<std::string> nameSet(names.begin(), names.end());
    const auto& order = OwnItems::canonicalOrder;
    c.check("every autosave name is distinct", nameSet.size() == 12);
    c.check("the divider's own name is the one the position key uses", nameSet.count("orvelline.hide.separator") == 1);
    c.check("the canonical creation order and the autosave names are the same set",
            std::set<std::string>(order.begin(), order.end()) == nameSet);
    c.check("the always-hidden divider is created LAST, so it lands leftmost of our group",
            !order.empty() && order.back() == "orvelline.hide.separator2");
    auto place = [&](const std::string& n) {
        auto it = std::find(order.begin(), order.end(), n);
        return it == order.end() ? 99 : int(it - order.begin());
    };
    c.check("negative control: the logo is created BEFORE it, so the bucket is never swallowed by the always-hidden "
            "section",
            place("orvelline.logo") < place("orvelline.hide.separator2"));
    std::vector<std::string> reversed;
    for (auto it = OwnItems::positionLadder.rbegin(); it != OwnItems::positionLadder.rend(); ++it)
        reversed.push_back(it->name);
    c.check("the ladder and the creation order describe the same left-to-right sequence", reversed == order);
    bool strict = true;
    for (size_t i = 0; i + 1 < OwnItems::positionLadder.size(); ++i)
        strict = strict && OwnItems::positionLadder[i].offset > OwnItems::positionLadder[i + 1].offset;
    c.check("the ladder is strictly ordered, so no two of our items contend for one slot", strict);

    const auto seeded = OwnItems::seededPositions(908);
    const auto divider = seededValue(seeded, "orvelline.hide.separator");
    for (const char* n : {"orvelline.logo", "orvelline.hide.toggle", "orvelline.clock", "orvelline.weather",
                          "orvelline.battery", "orvelline.metrics"}) {
        const auto v = seededValue(seeded, n);
        c.check(std::string("seeded ") + n + " lands on the VISIBLE side of the divider", v && divider && *v < *divider);
    }
    const auto always = seededValue(seeded, "orvelline.hide.separator2");
    c.check("the always-hidden separator is seeded far to the LEFT of the divider",
            always && divider && *always - *divider > 1000);
    const auto seeded2000 = OwnItems::seededPositions(2000);
    bool moved = seeded2000.size() == seeded.size();
    for (size_t i = 0; moved && i < seeded.size(); ++i)
        moved = seeded2000[i].first == seeded[i].first && seeded2000[i].second - 1092 == seeded[i].second;
    c.check("the anchor moves the whole ladder with it, so a dragged divider keeps its group", moved);
}

void seedingChecks(CheckList& c) {
    const std::string sep2 = "orvelline.hide.separator2";
    const auto held = SeatStore::seat(sep2);
    SeatStore::setSeat(sep2, 14000);
    OwnItems::seedPositions(908);
    c.check("a user-placed second divider survives a re-seed", SeatStore::seat(sep2) == 14000.0);
    SeatStore::setSeat(sep2, std::nullopt);
    OwnItems::seedPositions(908);
    c.check("negative control: with nothing stored, the ladder still places the second divider",
            SeatStore::seat(sep2) == 20000.0);
    SeatStore::setSeat(sep2, held);
    c.check("the self-test restored the real value it borrowed", SeatStore::seat(sep2) == held);

    // The decoy seats the logo at 908 + 500, every other name on its rung.
    const double decoyLogo = 908 + 500, decoyDivider = 908 + *OwnItems::ladderOffset("orvelline.hide.separator");
    c.check("negative control: a ladder hiding the logo is detected as hiding the logo", decoyLogo > decoyDivider);
    c.check("the toggle's ladder rung IS the weld gap, so seeding and welding cannot disagree",
            OwnItems::ladderOffset("orvelline.hide.toggle") == -OwnItems::dividerPairGap);
}

void settlingChecks(CheckList& c) {
    const OwnItems::Seats start = {{"orvelline.hide.separator", 492},
                                   {"orvelline.hide.toggle", 464},
                                   {"orvelline.logo", 492},
                                   {"orvelline.hide.separator2", 825},
                                   {"orvelline.hide.marker2", 797}};
    std::vector<OwnItems::Rung> decoy = OwnItems::positionLadder;
    for (auto& r : decoy)
        if (r.name == "orvelline.hide.toggle") r.offset = -30;

    auto settle = [&](const std::vector<OwnItems::Rung>& ladder, bool weldLogo, int passes, bool* steady) {
        OwnItems::Seats s = start;
        for (int i = 0; i < passes; ++i) {
            s = OwnItems::settleOnce(s, ladder, weldLogo, i % 2 == 1);
            if (steady && s["orvelline.hide.separator"] != 492) *steady = false;
        }
        return s;
    };
    bool steady = true;
    auto real = settle(OwnItems::positionLadder, true, 6, &steady);
    c.check("six launches and rescues leave the divider exactly where it was (492), no drift", steady);
    auto drifted = settle(decoy, true, 6, nullptr);
    c.check("drift decoy: the old -30 rung drifts through the rescue path even with the logo rule",
            drifted["orvelline.hide.separator"] < 492);
    c.check("after settling, the logo is STRICTLY right of the divider (no tie)",
            real["orvelline.logo"] < real["orvelline.hide.separator"]);
    c.check("after settling, the logo sits between the divider and the caret",
            real["orvelline.logo"] > real["orvelline.hide.toggle"]);
    c.check("the caret stays welded one gap right of the divider",
            real["orvelline.hide.toggle"] == 492 - OwnItems::dividerPairGap);
    auto walked = settle(decoy, false, 5, nullptr);
    c.check("drift decoy: the old -30 toggle rung walks the divider right on every launch",
            walked["orvelline.hide.separator"] < 492);
    c.check("drift decoy: and leaves the logo tied with the divider, the collapse.ateLogo state",
            walked["orvelline.logo"] == walked["orvelline.hide.separator"]);
}

void weldChecks(CheckList& c) {
    auto seatsWithLogo = [](double logo) {
        return OwnItems::Seats{{"orvelline.hide.separator", 492}, {"orvelline.hide.toggle", 464}, {"orvelline.logo", logo}};
    };
    const auto tie = OwnItems::weldedSeats(seatsWithLogo(492), OwnItems::dividerPairGap);
    c.check("the weld breaks a logo/divider tie by putting the logo right of the curtain",
            tie.seats.at("orvelline.logo") == 490 && tie.fixed == std::vector<std::string>{"orvelline.logo"});
    c.check("tie decoy: the pair-only weld sees nothing to fix (divider 492 over its caret 464), so without the logo "
            "rule the tie would survive until the items are created",
            !OwnItems::pairedSeats(492, 464, false, OwnItems::dividerPairGap) &&
                CensusServices::tiedControls &&
                    CensusServices::tiedControls(seatsWithLogo(492)) == std::vector<std::string>{"orvelline.logo"});
    const auto left = OwnItems::weldedSeats(seatsWithLogo(530), OwnItems::dividerPairGap);
    c.check("a logo LEFT of the divider is also brought back to the main stage", left.seats.at("orvelline.logo") == 490);
    const auto right = OwnItems::weldedSeats(seatsWithLogo(300), OwnItems::dividerPairGap);
    c.check("control: a logo the person moved further RIGHT is left where they put it",
            right.seats.at("orvelline.logo") == 300 && right.fixed.empty());
    c.check("control: a healthy, welded set of seats is not rewritten at all",
            OwnItems::weldedSeats(seatsWithLogo(490), OwnItems::dividerPairGap).fixed.empty());
}

void filterChecks(CheckList& c) {
    using A = PositionScale::Anchor;
    auto xs = [](const std::vector<A>& anchors) {
        std::vector<double> out;
        for (const auto& a : anchors) out.push_back(a.x);
        return out;
    };
    c.check("the anchor filter keeps a scale that already falls",
            PositionScale::monotone({{100, 900}, {200, 700}, {400, 100}}).size() == 3);
    c.check("negative control: the anchor filter drops the pair that breaks monotonicity",
            xs(PositionScale::monotone({{100, 900}, {200, 950}, {400, 100}})) == std::vector<double>{100, 400});
    c.check("negative control: the filter cannot be fooled by input order",
            xs(PositionScale::monotone({{400, 100}, {200, 950}, {100, 900}})) == std::vector<double>{100, 400});
}

void storedPositionChecks(CheckList& c) {
    SeatStore::setSeat("orvelline.selftest.probe", 1234);
    const auto back = SeatStore::seat("orvelline.selftest.probe");
    SeatStore::setSeat("orvelline.selftest.probe", std::nullopt);
    c.check("a preferred position round-trips through our own domain", back == 1234.0);
    c.check("negative control: a name we never set stores nothing",
            !SeatStore::ownDefaults().get(SeatStore::key("orvelline.never.set")));
}

void tieBreakChecks(CheckList& c) {
    const auto b = bar({{kFinder, "One", 100}, {kDock, "Pad1", 200}, {kDock, "Pad2", 300}, {kDock, "Pad3", 400},
                        {kSafari, "Two", 500}});
    const auto near460 = DividerPlanner::analyse(b, commonPlan(), 460.0);
    const auto near110 = DividerPlanner::analyse(b, commonPlan(), 110.0);
    c.check("tie-break prefers the position nearest the current divider",
            near460.targetX > near110.targetX && near460.perfect() && near110.perfect());
}

// The app's own seats stay untouched: the checks that write seats borrow a
// scratch suite, emptied before and after.
class ScratchSeats {
public:
    ScratchSeats() : suite_(kScratchSeats) {
        if (suite_.defaults()) SeatStore::useOwnDefaults(suite_.defaults());
    }
    ~ScratchSeats() {
        if (suite_.defaults()) SeatStore::useOwnDefaults(nullptr);
    }
    bool ready() const { return suite_.defaults() != nullptr; }

private:
    ScratchSuite suite_; // private to this run: two runs in one home never share seats
};

std::string anchorList(const std::vector<PositionScale::Anchor>& anchors) {
    std::string out;
    for (const auto& a : anchors) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0f\u2192%.0f", a.x, a.pos);
        out += (out.empty() ? "" : " ") + std::string(buf);
    }
    return out;
}

} // namespace

std::vector<PlacedItem> bar(const std::vector<std::tuple<std::string, std::string, double>>& rows) {
    std::vector<PlacedItem> out;
    for (const auto& [bundle, label, x] : rows) out.emplace_back(bundle, bundle, label, "", x, 0, 0, false, true);
    return out;
}

IconPlan plan(const std::vector<std::string>& show, const std::vector<std::string>& hide,
              const std::vector<std::string>& always) {
    IconPlan p;
    p.show = show;
    p.hide = hide;
    p.alwaysHide = always;
    p.source = "selftest";
    return p;
}

int run(const CheckList::Output& out) {
    CheckList c(out);
    ScratchSeats scratch;
    if (!scratch.ready()) {
        c.check("a scratch defaults suite could be opened for the seat checks, so the app's own seats stay untouched",
                false);
        return c.summary();
    }
    analysisChecks(c);
    planIndexChecks(c);
    scaleChecks(c);
    ladderChecks(c);
    seedingChecks(c);
    settlingChecks(c);
    weldChecks(c);
    filterChecks(c);
    storedPositionChecks(c);
    tieBreakChecks(c);
    return c.summary();
}

int run() { return run(CheckList::standardOutput()); }

int report(const CheckList::Output& out) {
    Census::walkBudget = 20;
    if (!Permissions::canListIcons()) {
        out("Accessibility is not granted, so the live bar cannot be read.");
        out("This is the honest state, not a failure: grant it in Settings > Icons.");
        return 1;
    }
    const auto census = Census::placed();
    std::string planProblem; // a report names a damaged plan and leaves it in place
    const IconPlan plan = IconPlan::peek(&planProblem);
    std::optional<double> dividerX;
    for (const auto& i : census)
        if (i.ours && i.isMainDivider()) {
            dividerX = i.x;
            break;
        }
    const long others = std::count_if(census.begin(), census.end(), [](const PlacedItem& i) { return !i.ours; });
    std::string line = "census: " + std::to_string(census.size()) + " items, " + std::to_string(others) + " not ours";
    if (Census::lastWalkTruncated)
        line += "  (TRUNCATED: " + std::to_string(Census::lastWalkSkipped) + " apps unread)";
    out(line);
    line = "plan:   " + std::to_string(plan.show.size()) + " keep / " +
           std::to_string(plan.hide.size() + plan.alwaysHide.size()) + " hide";
    if (!plan.source.empty()) line += "  [" + plan.source + " " + plan.importedAt + "]";
    out(planProblem.empty() ? line : "plan:   DAMAGED: " + planProblem);
    const auto stored = SeatStore::separatorPosition();
    out("divider is at x=" + (dividerX ? fmt("%.0f", *dividerX) : "unknown") + ", stored position " +
        (stored ? fmt("%.0f", *stored) : "none"));

    auto a = DividerPlanner::analyse(census, plan, dividerX);
    DividerPlanner::noteDamagedPlan(a, plan, planProblem);
    if (a.refusal) {
        out("\nREFUSED: " + *a.refusal);
        return 0;
    }
    char buf[160];
    std::snprintf(buf, sizeof buf, "\nbest position: x=%.0f \u2014 satisfies %d of %d (%.0f%%)", a.targetX, a.agreed,
                  a.scored, a.agreement() * 100);
    out(buf);
    const auto anchors = PositionScale::anchors(census);
    line = "scale anchors: " + std::to_string(anchors.size()) + " unambiguous (x,position) pairs";
    if (!anchors.empty()) line += "  " + anchorList(anchors);
    out(line);
    const auto pos = PositionScale::position(a.targetX, anchors);
    out(pos ? fmt("would write position %.0f", *pos)
            : std::string("the anchors cannot bracket that x, so no position would be written"));
    if (!a.misplaced.empty()) {
        out("\nremaining Command-drags (" + std::to_string(a.misplaced.size()) + "):");
        for (const auto& m : a.misplaced) out("  \u00b7 " + m.instruction() + "   [" + m.item.app + "]");
    }
    if (!a.unreadable.empty()) out("\nnot measurable right now (off-screen): " + std::to_string(a.unreadable.size()));
    if (!a.ambiguous.empty()) {
        out("\nambiguous (app is split across sides and the item is unnamed): " + std::to_string(a.ambiguous.size()));
        for (size_t i = 0; i < a.ambiguous.size() && i < 12; ++i)
            out("  \u00b7 " + a.ambiguous[i].app + " \u2014 " + a.ambiguous[i].label);
    }
    return 0;
}

int report() { return report(CheckList::standardOutput()); }

} // namespace orv::DividerSelfTest
