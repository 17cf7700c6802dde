// The built-in personas and the planner: ordering by the persona's clusters,
// the desk and laptop caps, room, the person's keep lists, duplicates,
// guesses, the Main Stage order, merging late icons and the laptop room.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Orvelline/profiles/PersonaPlanner.hpp"

using namespace orv;
using Kind = PlannedIcon::Why::Kind;
using Why = PlannedIcon::Why;
using Keys = std::vector<std::string>;

namespace {

const std::string own = ClusterCatalog::orvelline;
const std::string cc = ClusterCatalog::controlCenter;

BarEntry app(const std::string& bundle, double width = 20) {
    return {bundle, bundle, "", bundle, bundle, width, false};
}
BarEntry ownReadout(const std::string& ident, double width = 30) {
    return {StageOrder::ownKey(ident), own, ident, ident, ident, width, true};
}
BarEntry system(const std::string& ident, const std::string& name, double width = 22) {
    return {cc + "#comapplemenuextra" + ident, cc, "com.apple.menuextra." + ident, name, name, width, false};
}
BarEntry button() { return {PersonaPlanner::buttonKey, own, "orvelline.logo", "Orvelline", "Orvelline", 22, false}; }

std::optional<PlannedIcon> icon(const PersonaPlan& plan, const std::string& key) {
    for (const auto& i : plan.icons)
        if (i.entry.key == key) return i;
    return std::nullopt;
}
Why why(const PersonaPlan& plan, const std::string& key) {
    const auto i = icon(plan, key);
    return i ? i->why : Why::plain(Kind::pinned);
}

Persona custom(std::map<BarCluster, int64_t> laptop) {
    Persona p = Persona::everything();
    p.laptop = std::move(laptop);
    return p;
}

} // namespace

TEST(Personas, BuiltInsAndLookup) {
    const auto& all = Persona::builtIns();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(&all[0], &Persona::atAGlance());
    EXPECT_EQ(&all[3], &Persona::ownOrder());
    for (const char* id : {"glance", "essentials", "everything", "own"}) {
        const Persona* p = Persona::named(id);
        ASSERT_NE(p, nullptr) << id;
        EXPECT_EQ(p->id, id);
    }
    for (const char* id : {"Glance", "", "own ", "atAGlance"}) EXPECT_EQ(Persona::named(id), nullptr) << id;

    const Persona& mine = Persona::ownOrder();
    EXPECT_FALSE(mine.automatic);
    EXPECT_TRUE(mine.order.empty() && mine.desk.empty() && mine.laptop.empty());
    EXPECT_EQ(mine.id, Persona::ownID);
    EXPECT_FALSE(Persona::atAGlance().desk.count(BarCluster::other));
    EXPECT_TRUE(Persona::everything().desk.count(BarCluster::other));
    EXPECT_FALSE(Persona::essentials().desk.count(BarCluster::context));
    EXPECT_EQ(Persona::atAGlance().laptop.at(BarCluster::time), Persona::noCap);
    EXPECT_EQ(Persona::atAGlance().laptop.at(BarCluster::connection), 2);
    // Context comes before remote, unlike the clusters' declaration order.
    const auto& order = Persona::atAGlance().order;
    ASSERT_EQ(order.size(), 11u);
    EXPECT_EQ(order[4], BarCluster::context);
    EXPECT_EQ(order[5], BarCluster::remote);
    EXPECT_EQ(Persona::essentials().order, order);
}

TEST(PersonaPlanner, MainStageOrderReadsFromTheCornerLeftwards) {
    const std::vector<BarEntry> bar = {
        app("com.apple.Spotlight"), // tools
        button(),
        system("audiovideo", "Audio and Video Controls"), // pinned by macOS itself
        system("wifi", "Wi-Fi"),                          // connection
        ownReadout("orvelline.battery"),                  // power
        ownReadout("orvelline.clock"),                    // time
        system("controlcenter", "Control Center"),        // pinned
        system("clock", "Clock"),                         // pinned
    };
    const PersonaPlan plan = PersonaPlanner::plan(Persona::atAGlance(), bar, BarVariant::desk());
    EXPECT_EQ(plan.mainOrder, (Keys{PersonaPlanner::buttonKey, "com.apple.Spotlight", cc + "#comapplemenuextrawifi",
                                    own + "#orvellinebattery", own + "#orvellineclock",
                                    cc + "#comapplemenuextracontrolcenter", cc + "#comapplemenuextraclock"}));
    // Icons: planning order, then the pinned ones in live order; the button is no icon.
    Keys order;
    for (const auto& i : plan.icons) order.push_back(i.entry.key);
    EXPECT_EQ(order, (Keys{own + "#orvellineclock", own + "#orvellinebattery", cc + "#comapplemenuextrawifi",
                           "com.apple.Spotlight", cc + "#comapplemenuextraaudiovideo",
                           cc + "#comapplemenuextracontrolcenter", cc + "#comapplemenuextraclock"}));
    EXPECT_EQ(why(plan, cc + "#comapplemenuextraaudiovideo"), Why::plain(Kind::pinned));
    EXPECT_TRUE(icon(plan, cc + "#comapplemenuextraclock")->shown());
    EXPECT_EQ(icon(plan, cc + "#comapplemenuextraclock")->rank, 9);
    // The pinned items count for nothing; the button's 22 points do.
    EXPECT_EQ(plan.width, 20 + 22 + 30 + 30 + 22);
    EXPECT_EQ(plan.shown().size(), 4u);
    EXPECT_TRUE(plan.hidden().empty());
    ASSERT_EQ(plan.groups().size(), 4u);
    EXPECT_EQ(plan.groups()[0].cluster, BarCluster::time);
}

TEST(PersonaPlanner, EqualRanksKeepTheLiveOrderAndTheButtonLeads) {
    // Three unknown apps: cluster other, rank 50; the rightmost is planned first.
    const std::vector<BarEntry> bar = {app("com.a"), app("com.b"), app("com.c")};
    for (const Persona* p : {&Persona::everything(), &Persona::ownOrder()}) {
        const PersonaPlan plan = PersonaPlanner::plan(*p, bar, BarVariant::desk());
        EXPECT_EQ(plan.icons.front().entry.key, "com.c") << p->id;
        EXPECT_EQ(plan.icons.front().rank, 50);
        EXPECT_EQ(plan.mainOrder.front(), PersonaPlanner::buttonKey);
    }
    EXPECT_EQ(PersonaPlanner::plan(Persona::everything(), bar, BarVariant::desk()).mainOrder,
              (Keys{PersonaPlanner::buttonKey, "com.a", "com.b", "com.c"}));
    EXPECT_EQ(PersonaPlanner::plan(Persona::everything(), {}, BarVariant::desk()).mainOrder,
              Keys{PersonaPlanner::buttonKey});
}

TEST(PersonaPlanner, LaptopCapsAndRoom) {
    const std::vector<BarEntry> bar = {
        app("com.kelvaroduvrenne.ostrivane.mac", 10), // connection, rank 2
        system("bluetooth", "Bluetooth", 20),         // rank 1
        system("wifi", "Wi-Fi", 40),                  // rank 0
    };
    const auto reasons = [&](const Persona& p, double room) {
        const PersonaPlan plan = PersonaPlanner::plan(p, bar, BarVariant::laptopWith(room));
        return std::vector<Why>{why(plan, cc + "#comapplemenuextrawifi"), why(plan, cc + "#comapplemenuextrabluetooth"),
                                why(plan, "com.kelvaroduvrenne.ostrivane.mac")};
    };
    const Why shown = Why::plain(Kind::shown), noRoom = Why::plain(Kind::noRoom), full = Why::plain(Kind::clusterFull),
              waits = Why::plain(Kind::clusterWaits);
    struct Row {
        Persona persona;
        double room;
        std::vector<Why> whys;
    } rows[] = {
        // A wide icon that does not fit does not stop narrower ones behind it.
        {custom({{BarCluster::connection, Persona::noCap}}), 30, {noRoom, shown, shown}},
        {custom({{BarCluster::connection, Persona::noCap}}), 1000, {shown, shown, shown}},
        {custom({{BarCluster::connection, 2}}), 1000, {shown, shown, full}},
        // A noRoom icon does not use up the cap.
        {custom({{BarCluster::connection, 2}}), 30, {noRoom, shown, shown}},
        {custom({{BarCluster::connection, 0}}), 1000, {full, full, full}},
        {custom({{BarCluster::time, 1}}), 1000, {waits, waits, waits}},
        {Persona::ownOrder(), 1000, {waits, waits, waits}},
    };
    for (const auto& r : rows) {
        const auto got = reasons(r.persona, r.room);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(whyName(got[i].kind), whyName(r.whys[i].kind)) << "room " << r.room << " icon " << i;
    }
    EXPECT_EQ(
        PersonaPlanner::plan(custom({{BarCluster::connection, Persona::noCap}}), bar, BarVariant::laptopWith(30)).width,
        22 + 20 + 10);
}

TEST(PersonaPlanner, OwnReadoutsAlwaysShowAndFillTheirCap) {
    const std::vector<BarEntry> bar = {app("com.granola.app", 191), ownReadout("orvelline.weather", 52),
                                       system("wifi", "Wi-Fi")};
    const PersonaPlan laptop = PersonaPlanner::plan(Persona::atAGlance(), bar, BarVariant::laptopWith(0));
    EXPECT_EQ(why(laptop, own + "#orvellineweather"), Why::plain(Kind::shown));
    EXPECT_EQ(why(laptop, "com.granola.app"), Why::plain(Kind::clusterFull));
    EXPECT_EQ(why(laptop, cc + "#comapplemenuextrawifi"), Why::plain(Kind::noRoom));
    EXPECT_EQ(laptop.width, 22 + 52);

    // Even the persona that arranges nothing, and whatever the keep lists say.
    const PersonaPlan mine =
        PersonaPlanner::plan(Persona::ownOrder(), bar, BarVariant::desk(), {own + "#orvellineweather"});
    EXPECT_EQ(why(mine, own + "#orvellineweather"), Why::plain(Kind::shown));
    EXPECT_EQ(why(mine, "com.granola.app"), Why::plain(Kind::clusterWaits));
    EXPECT_EQ(mine.mainOrder, (Keys{PersonaPlanner::buttonKey, own + "#orvellineweather"}));

    const PersonaPlan essentials = PersonaPlanner::plan(Persona::essentials(), bar, BarVariant::desk());
    EXPECT_EQ(why(essentials, "com.granola.app"), Why::plain(Kind::clusterWaits));
}

TEST(PersonaPlanner, ThePersonsChoicesComeFirst) {
    const std::string hub = "com.zentrova.hub", claude = "com.anthropic.claudefordesktop";
    const std::vector<BarEntry> bar = {app(hub), app(claude)};
    struct Row {
        std::set<std::string> hidden, behind;
        Kind hubWhy, claudeWhy;
    } rows[] = {
        {{}, {}, Kind::alwaysBehind, Kind::shown},
        {{}, {hub, claude}, Kind::keptBehind, Kind::keptBehind},
        {{claude}, {claude}, Kind::alwaysBehind, Kind::keptHidden},
        {{hub}, {}, Kind::keptHidden, Kind::shown},
    };
    for (const auto& r : rows) {
        const PersonaPlan plan =
            PersonaPlanner::plan(Persona::everything(), bar, BarVariant::desk(), r.hidden, r.behind);
        EXPECT_EQ(why(plan, hub).kind, r.hubWhy);
        EXPECT_EQ(why(plan, claude).kind, r.claudeWhy);
        EXPECT_EQ(std::count(plan.mainOrder.begin(), plan.mainOrder.end(), hub), 0);
    }
}

TEST(PersonaPlanner, AnIconThatRepeatsAShownOneWaits) {
    // The battery here is not an own readout, so it is decided in the first
    // pass like any other icon; the Varnick, left of it, in the second.
    const BarEntry battery{own + "#orvellinebattery", own, "orvelline.battery", "", "Battery readout", 60, false};
    const std::vector<BarEntry> bar = {app("com.zentrova.varnick"), battery, system("battery", "Battery")};
    const PersonaPlan desk = PersonaPlanner::plan(Persona::atAGlance(), bar, BarVariant::desk());
    EXPECT_EQ(why(desk, "com.zentrova.varnick"), Why::duplicateOf("Battery readout"));
    EXPECT_EQ(why(desk, cc + "#comapplemenuextrabattery"), Why::duplicateOf("Battery readout"));
    EXPECT_EQ(desk.hidden().size(), 2u);
    // When the repeated icon is not shown, the repeats are.
    const PersonaPlan kept = PersonaPlanner::plan(Persona::atAGlance(), bar, BarVariant::desk(), {battery.key});
    EXPECT_EQ(why(kept, "com.zentrova.varnick"), Why::plain(Kind::shown));
    EXPECT_EQ(why(kept, cc + "#comapplemenuextrabattery"), Why::plain(Kind::shown));
    EXPECT_NE(Why::duplicateOf("a"), Why::duplicateOf("b"));
}

TEST(PersonaPlanner, GuessesOnlySortAppsTheCatalogueDoesNotKnow) {
    const std::vector<BarEntry> bar = {app("com.example.vpn"), app("com.evernote.Evernote")};
    const std::map<std::string, BarCluster> guesses = {{"com.example.vpn", BarCluster::connection},
                                                       {"com.evernote.Evernote", BarCluster::time}};
    const PersonaPlan plan = PersonaPlanner::plan(Persona::atAGlance(), bar, BarVariant::desk(), {}, {}, guesses);
    const auto vpn = icon(plan, "com.example.vpn"), evernote = icon(plan, "com.evernote.Evernote");
    ASSERT_TRUE(vpn && evernote);
    EXPECT_EQ(vpn->cluster, BarCluster::connection);
    EXPECT_TRUE(vpn->guessed);
    EXPECT_EQ(vpn->rank, 50);
    EXPECT_EQ(vpn->why, Why::plain(Kind::shown));
    EXPECT_EQ(evernote->cluster, BarCluster::other);
    EXPECT_FALSE(evernote->guessed);
    EXPECT_EQ(evernote->why, Why::plain(Kind::clusterWaits));
}

TEST(PersonaPlanner, GroupsAreRunsOfOneCluster) {
    const auto at = [](BarCluster c, Kind k) { return PlannedIcon{app("x"), c, 0, false, Why::plain(k)}; };
    PersonaPlan plan;
    plan.icons = {at(BarCluster::time, Kind::shown),   at(BarCluster::time, Kind::shown),
                  at(BarCluster::power, Kind::noRoom), at(BarCluster::tools, Kind::shown),
                  at(BarCluster::time, Kind::shown),   at(BarCluster::tools, Kind::pinned)};
    const auto groups = plan.groups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].icons.size(), 2u);
    EXPECT_EQ(groups[1].cluster, BarCluster::tools);
    EXPECT_EQ(groups[2].cluster, BarCluster::time);
    EXPECT_EQ(plan.shown().size(), 4u);
    EXPECT_EQ(plan.hidden().size(), 1u);
}

TEST(PersonaPlanner, LateIconsJoinBesideTheirPlannedNeighbour) {
    struct Row {
        Keys stamped, planned;
        std::set<std::string> adding;
        Keys merged;
    } rows[] = {
        {{"btn", "a", "c", "cc"}, {"btn", "a", "b", "c", "cc"}, {"b"}, {"btn", "a", "b", "c", "cc"}},
        {{"btn", "c", "a", "cc"}, {"btn", "a", "b", "c", "cc"}, {"b"}, {"btn", "c", "a", "b", "cc"}},
        {{"btn", "a", "c", "cc"}, {"btn", "a", "c", "cc"}, {"z"}, {"btn", "a", "c", "cc"}},
        {{"btn", "a"}, {"z", "btn", "a"}, {"z"}, {"btn", "z", "a"}},
        {{}, {"a", "b"}, {"a", "b"}, {"a", "b"}},
        // Already there: never repeated.
        {{"btn", "b", "a"}, {"btn", "a", "b"}, {"b"}, {"btn", "b", "a"}},
        // Two arrivals in a row chain onto each other.
        {{"btn", "a"}, {"btn", "a", "x", "y"}, {"x", "y"}, {"btn", "a", "x", "y"}},
    };
    for (const auto& r : rows) EXPECT_EQ(PersonaPlanner::merge(r.stamped, r.planned, r.adding), r.merged);
}

TEST(PersonaPlanner, LaptopRoomIsNeverNegative) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        double rightOfNotch, pinned, camera, margin, room;
    } rows[] = {
        {664, 54, 44, 12, 532}, {664, 54, 0, 0, 588}, {100, 54, 44, 12, 0},
        {132, 54, 44, 12, 0},   {nan, 54, 44, 12, 0}, {664, nan, 44, 12, 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(PersonaPlanner::laptopRoom(r.rightOfNotch, r.pinned, r.camera, r.margin), r.room) << r.rightOfNotch;
    EXPECT_EQ(PersonaPlanner::laptopRoom(664, 54), 532);
}

TEST(PersonaPlanner, VariantsCompareByKindAndRoom) {
    EXPECT_EQ(BarVariant::desk(), BarVariant::desk());
    EXPECT_EQ(BarVariant::laptopWith(532), BarVariant::laptopWith(532));
    EXPECT_NE(BarVariant::laptopWith(532), BarVariant::laptopWith(533));
    EXPECT_NE(BarVariant::laptopWith(0), BarVariant::desk());
    EXPECT_TRUE(BarVariant::laptopWith(0).isLaptop());
}
