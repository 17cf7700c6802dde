#include "Orvelline/profiles/ClustersSelfTest.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "Orvelline/foundation/WholeNumber.hpp"
#include "Orvelline/profiles/PersonaPlanner.hpp"
#include "Orvelline/profiles/Personas.hpp"

namespace orv::ClustersSelfTest {

namespace {

using Kind = PlannedIcon::Why::Kind;
using Why = PlannedIcon::Why;
using Keys = std::vector<std::string>;

const std::string ccControl = "com.apple.controlcenter#comapplemenuextracontrolcenter";
const std::string ccClock = "com.apple.controlcenter#comapplemenuextraclock";
const std::string ccWifi = "com.apple.controlcenter#comapplemenuextrawifi";
const std::string ownClock = "com.zentrova.orvelline#orvellineclock";
const std::string ownBattery = "com.zentrova.orvelline#orvellinebattery";

// An application's only item: keyed and named by itself.
BarEntry app(const std::string& bundle, const std::string& name, double width, const std::string& label = {},
             const std::string& identifier = {}) {
    return {bundle, bundle, identifier, label.empty() ? name : label, name, width, false};
}

BarEntry item(const std::string& key, const std::string& bundle, const std::string& identifier, const std::string& name,
              double width, bool ownReadout = false) {
    return {key, bundle, identifier, name, name, width, ownReadout};
}

std::string printed(const Keys& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", \"" : "\"") + items[i] + "\"";
    return out + "]";
}

// The reason of the first icon with this key, or none.
std::optional<Why> why(const PersonaPlan& plan, const std::string& key) {
    for (const auto& i : plan.icons)
        if (i.entry.key == key) return i.why;
    return std::nullopt;
}

bool is(const PersonaPlan& plan, const std::string& key, const Why& expected) { return why(plan, key) == expected; }
bool is(const PersonaPlan& plan, const std::string& key, Kind expected) { return is(plan, key, Why::plain(expected)); }

bool contains(const Keys& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

Keys shownNames(const PersonaPlan& plan, BarCluster cluster) {
    Keys out;
    for (const auto& i : plan.shown())
        if (i.cluster == cluster) out.push_back(i.entry.name);
    return out;
}

bool startsWithButton(const Keys& order) { return !order.empty() && order.front() == PersonaPlanner::buttonKey; }

void catalogChecks(CheckList& c, const std::vector<BarEntry>& bar) {
    Keys unknown;
    for (const auto& e : bar)
        if (!ClusterCatalog::rule(e.bundle, e.identifier, e.label)) unknown.push_back(e.name);
    c.check("every icon on the measured bar has a cluster (unknown: " + printed(unknown) + ")", unknown.empty());

    const ClusterRule* wifi = ClusterCatalog::rule(ClusterCatalog::controlCenter, "com.apple.menuextra.wifi", "Wi-Fi");
    const ClusterRule* clock =
        ClusterCatalog::rule(ClusterCatalog::controlCenter, "com.apple.menuextra.clock", "Clock");
    c.check("Control Center's Wi-Fi is Connection, its clock is pinned, not Wi-Fi by bundle",
            wifi && wifi->cluster == BarCluster::connection && clock && clock->pinned);
    c.check("negative control: an app the catalog never heard of has no rule",
            ClusterCatalog::rule("com.example.nothing", "", "Nothing") == nullptr);
}

void deskChecks(CheckList& c, const PersonaPlan& desk) {
    const Keys& order = desk.mainOrder;
    c.check("the Orvelline button opens the Main Stage (the main stage ends with Orvelline)", startsWithButton(order));
    c.check("Control Center and the system clock stay at the right end, in macOS's order",
            order.size() >= 2 && order[order.size() - 2] == ccControl && order.back() == ccClock);
    Keys shortened;
    const std::string clockEnd = "comapplemenuextraclock";
    for (const auto& k : order) {
        const bool endsClock =
            k.size() >= clockEnd.size() && k.compare(k.size() - clockEnd.size(), clockEnd.size(), clockEnd) == 0;
        if (k.rfind(ccControl, 0) != 0 && !endsClock) shortened.push_back(k);
    }
    const auto fromEnd = [&](size_t i) {
        return shortened.size() > i ? shortened[shortened.size() - 1 - i] : std::string();
    };
    c.check("date and time sit nearest the top-right corner, power right beside them",
            fromEnd(1) == ownBattery && fromEnd(0) == ownClock);
    c.check("connection comes next: Bluetooth then Wi-Fi, reading leftward from the battery",
            fromEnd(3) == "com.apple.controlcenter#comapplemenuextrabluetooth" && fromEnd(2) == ccWifi);
    c.check("the camera light is never in the order (macOS seats it)",
            !contains(order, "com.apple.controlcenter#comapplemenuextraaudiovideo"));
    c.check("each key appears once", std::set<std::string>(order.begin(), order.end()).size() == order.size());
    c.check("Apple's weather repeats Orvelline's weather and waits behind the curtain",
            is(desk, "com.apple.weather.menu", Why::duplicateOf("Orvelline weather")));
    c.check("the Varnick repeats the clamshell mark on Orvelline's battery",
            is(desk, "com.zentrova.varnick", Why::duplicateOf("Orvelline battery")));
    c.check("Evernote is Everything else, which At a glance keeps behind the curtain at the desk",
            is(desk, "com.evernote.Evernote", Kind::clusterWaits));
    c.check("Granola is on the desk bar (Today), however wide", is(desk, "com.granola.app", Kind::shown));

    const auto groups = desk.groups();
    Keys names;
    std::vector<BarCluster> clusters;
    for (const auto& g : groups) {
        names.push_back(rawValue(g.cluster));
        clusters.push_back(g.cluster);
    }
    c.check("each cluster is one run on the bar (" + printed(names) + ")",
            std::set<BarCluster>(clusters.begin(), clusters.end()).size() == clusters.size());
    std::vector<BarCluster> expected;
    for (BarCluster k : Persona::atAGlance().order)
        if (std::find(clusters.begin(), clusters.end(), k) != clusters.end()) expected.push_back(k);
    c.check("the desk groups read right to left in the persona's order", clusters == expected);
}

void laptopChecks(CheckList& c, const std::vector<BarEntry>& bar, const PersonaPlan& desk) {
    const double room = PersonaPlanner::laptopRoom(664, 54);
    c.check("the laptop's room is measured, not guessed: 664 - 54 - 44 - 22 - 12 = 532", room == 532);

    const PersonaPlan laptop = PersonaPlanner::plan(Persona::atAGlance(), bar, BarVariant::laptopWith(532));
    c.check("the laptop bar fits beside the notch (" + wholeText(laptop.width) + " of 554)", laptop.width <= 554);
    Keys shown;
    for (const auto& i : laptop.shown()) shown.push_back(i.entry.key);
    c.check("the laptop keeps date, time and power", contains(shown, ownClock) && contains(shown, ownBattery));
    c.check("the laptop keeps two connection icons, Wi-Fi first",
            shownNames(laptop, BarCluster::connection) == Keys{"Wi-Fi", "Bluetooth"});
    c.check("the laptop keeps one assistant, Kestrelo", shownNames(laptop, BarCluster::agents) == Keys{"Kestrelo"});
    c.check("Quenlow (150pt) waits behind the curtain on the laptop",
            is(laptop, "app.zentrova.quenlow", Kind::clusterWaits));
    c.check("the third connection icon is over the laptop's cap",
            is(laptop, "com.kelvaroduvrenne.ostrivane.mac", Kind::clusterFull));
    c.check("the desk shows more than the laptop (they may differ)", laptop.shown().size() < desk.shown().size());

    const PersonaPlan none = PersonaPlanner::plan(Persona::atAGlance(), bar, BarVariant::laptopWith(0));
    const auto noneShown = none.shown();
    c.check("negative control: no room leaves only Orvelline's own readouts",
            std::all_of(noneShown.begin(), noneShown.end(), [](const PlannedIcon& i) { return i.entry.ownReadout; }) &&
                is(none, ccWifi, Kind::noRoom));
}

void choiceChecks(CheckList& c, const std::vector<BarEntry>& bar, const PersonaPlan& desk) {
    const Persona& glance = Persona::atAGlance();
    std::vector<BarEntry> noBattery;
    for (const auto& e : bar)
        if (e.key != ownBattery) noBattery.push_back(e);
    c.check("negative control: with Orvelline's battery off, the Varnick is shown",
            is(PersonaPlanner::plan(glance, noBattery, BarVariant::desk()), "com.zentrova.varnick", Kind::shown));
    c.check("an icon the person keeps always hidden is never pulled out",
            is(PersonaPlanner::plan(glance, bar, BarVariant::desk(), {"com.anthropic.claudefordesktop"}),
               "com.anthropic.claudefordesktop", Kind::keptHidden));

    const BarEntry* pick = nullptr;
    for (const auto& e : bar)
        if (!e.ownReadout && is(desk, e.key, Kind::shown)) {
            pick = &e;
            break;
        }
    if (!pick) {
        c.check("an icon the person put behind the curtain stays there (NOT MEASURED: nothing shown)", false);
    } else {
        c.check(
            "an icon the person put behind the curtain (Row 1) stays there (" + pick->name + ")",
            is(PersonaPlanner::plan(glance, bar, BarVariant::desk(), {}, {pick->key}), pick->key, Kind::keptBehind));
        c.check("negative control: without that pick the same icon is on the Main Stage",
                is(desk, pick->key, Kind::shown));
    }

    const Personas::Stamp plain{"x", "x", 1, false, {}, 0, std::nullopt};
    Personas::Stamp edited = plain;
    edited.handEdited = true;
    c.check("Row 1 is the person's own when no persona arranged it", Personas::rowOneIsTheirs(std::nullopt, true));
    c.check("Row 1 is the person's own once a hand has moved icons", Personas::rowOneIsTheirs(edited, true));
    c.check("Row 1 is the person's own under a persona that arranges nothing", Personas::rowOneIsTheirs(plain, false));
    c.check("negative control: a row an arranging persona built, untouched since, is the persona's",
            !Personas::rowOneIsTheirs(plain, true));

    std::vector<BarEntry> withVpn{app("com.example.vpn", "Example VPN", 20)};
    withVpn.insert(withVpn.end(), bar.begin(), bar.end());
    const auto vpnIcon = [&](const std::map<std::string, BarCluster>& guesses) -> std::optional<PlannedIcon> {
        for (const auto& i : PersonaPlanner::plan(glance, withVpn, BarVariant::desk(), {}, {}, guesses).icons)
            if (i.entry.key == "com.example.vpn") return i;
        return std::nullopt;
    };
    const auto guessed = vpnIcon({{"com.example.vpn", BarCluster::connection}});
    c.check("an app the model sorted joins its cluster and says so",
            guessed && guessed->cluster == BarCluster::connection && guessed->guessed &&
                guessed->why == Why::plain(Kind::shown));
    const auto unsorted = vpnIcon({});
    c.check("negative control: unsorted, the same app is Everything else",
            unsorted && unsorted->cluster == BarCluster::other);

    const PersonaPlan essentials = PersonaPlanner::plan(Persona::essentials(), bar, BarVariant::desk());
    c.check("Essentials keeps the weather (Orvelline's own) but sends Granola behind the curtain",
            is(essentials, "com.zentrova.orvelline#orvellineweather", Kind::shown) &&
                is(essentials, "com.granola.app", Kind::clusterWaits));
    c.check(
        "Everything in view shows Evernote",
        is(PersonaPlanner::plan(Persona::everything(), bar, BarVariant::desk()), "com.evernote.Evernote", Kind::shown));
    c.check("Keep my own order arranges nothing", !Persona::ownOrder().automatic);
}

void mergeChecks(CheckList& c) {
    c.check("a late icon joins the saved order beside its planned left neighbor",
            PersonaPlanner::merge({"btn", "a", "c", "cc"}, {"btn", "a", "b", "c", "cc"}, {"b"}) ==
                Keys{"btn", "a", "b", "c", "cc"});
    c.check("a hand-made sequence is kept while a new icon joins it",
            PersonaPlanner::merge({"btn", "c", "a", "cc"}, {"btn", "a", "b", "c", "cc"}, {"b"}) ==
                Keys{"btn", "c", "a", "b", "cc"});
    c.check("negative control: an icon the plan hides is never added",
            PersonaPlanner::merge({"btn", "a", "c", "cc"}, {"btn", "a", "c", "cc"}, {"z"}) ==
                Keys{"btn", "a", "c", "cc"});
}

void builtInChecks(CheckList& c, const std::vector<BarEntry>& bar) {
    std::set<std::string> ids;
    for (const auto& p : Persona::builtIns()) ids.insert(p.id);
    c.check("every built-in persona id is unique", ids.size() == Persona::builtIns().size());

    const std::string hubKey = "com.zentrova.hub";
    std::vector<BarEntry> withHub{app(hubKey, "Zentrova Hub", 24)};
    withHub.insert(withHub.end(), bar.begin(), bar.end());
    const std::pair<const char*, BarVariant> variants[] = {
        {"monitor", BarVariant::desk()},
        {"laptop", BarVariant::laptopWith(532)},
        {"wide laptop", BarVariant::laptopWith(5000)},
    };
    for (const auto& persona : Persona::builtIns()) {
        if (!persona.automatic) continue;
        for (const auto& [label, variant] : variants) {
            const PersonaPlan plan = PersonaPlanner::plan(persona, withHub, variant);
            const std::string name = persona.name + ", " + label;
            c.check(name + ": Zentrova Hub waits behind the curtain",
                    is(plan, hubKey, Kind::alwaysBehind) && !contains(plan.mainOrder, hubKey));
            c.check(name + ": the Orvelline button is the leftmost item of the Main Stage",
                    startsWithButton(plan.mainOrder) &&
                        std::count(plan.mainOrder.begin(), plan.mainOrder.end(), PersonaPlanner::buttonKey) == 1);
        }
    }
    c.check("negative control: Everything in view shows an app with no such rule",
            is(PersonaPlanner::plan(Persona::everything(), withHub, BarVariant::desk()), "com.zentrova.tarrowindrive",
               Kind::shown));
    c.check("the person's own Row 1 pick still reads as theirs, ahead of the catalog's",
            is(PersonaPlanner::plan(Persona::everything(), withHub, BarVariant::desk(), {}, {hubKey}), hubKey,
               Kind::keptBehind));
    const Keys late =
        PersonaPlanner::merge({PersonaPlanner::buttonKey, "a"}, {"z", PersonaPlanner::buttonKey, "a"}, {"z"});
    c.check("a late icon never joins left of the Orvelline button, even with no planned neighbor",
            startsWithButton(late));
}

} // namespace

const std::vector<BarEntry>& measured() {
    static const std::vector<BarEntry> bar = [] {
        const std::string own = ClusterCatalog::orvelline, cc = ClusterCatalog::controlCenter;
        return std::vector<BarEntry>{
            app("com.openai.codex", "ChatGPT", 24),
            app("com.google.antigravity", "Antigravity", 26),
            item(own + "#orvellineweather", own, "orvelline.weather", "Orvelline weather", 52, true),
            app("com.nordvpn.macos", "NordVPN", 22, {}, "nordMenuBarItem"),
            app("com.zentrova.tarrowindrive", "Tarrowin Drive", 24),
            app("com.apple.weather.menu", "WeatherMenu", 55),
            app("com.zentrova.drovik", "Drovik", 24),
            app("com.zentrova.zelbrow", "Zelbrow", 19),
            app("com.zentrova.varnick", "Varnick", 24, "Varnick is on"),
            app("app.zentrova.quibbon", "Quibbon", 22),
            app("com.getdropbox.dropbox", "Dropbox", 24),
            app("com.zentrova.kestrelo", "Kestrelo", 20),
            app("app.zentrova.quenlow", "Quenlow Performance", 150),
            app("com.zentrova.ombreldesktop", "Ombrel Desktop", 30),
            item(cc + "#comapplemenuextraaudiovideo", cc, "com.apple.menuextra.audiovideo", "Audio and Video Controls",
                 40),
            item(cc + "#comapplemenuextrawifi", cc, "com.apple.menuextra.wifi", "Wi-Fi", 22),
            item(cc + "#comapplemenuextrabluetooth", cc, "com.apple.menuextra.bluetooth", "Bluetooth", 16),
            app("app.zentrova.mac", "Cindervale", 24),
            app("com.zentrova.prandel", "Prandel", 23),
            item(own + "#orvellineclock", own, "orvelline.clock", "Orvelline clock", 120, true),
            item(own + "#orvellinebattery", own, "orvelline.battery", "Orvelline battery", 65, true),
            app("com.kelvaroduvrenne.ostrivane.mac", "Ostrivane", 28),
            app("com.apple.Spotlight", "Spotlight", 20),
            app("com.zentrova.sallowmere", "Brevanto", 26, "Brevanto: clamshell holding, down to 30%"),
            app("com.zentrova.quorrin", "Quorrin", 20),
            item(cc + "#comapplemenuextracontrolcenter", cc, "com.apple.menuextra.controlcenter", "Control Center", 26),
            item(cc + "#comapplemenuextraclock", cc, "com.apple.menuextra.clock", "Clock", 28),
            app("com.evernote.Evernote", "Evernote", 17),
            app("com.anthropic.claudefordesktop", "Claude", 28),
            app("com.granola.app", "Granola", 191, "Design review with Mira and Tobin in 4h 28m"),
            app("com.electron.wispr-flow", "Wispr Flow", 20),
            app("com.backblaze.bzbmenu", "Backblaze", 24),
        };
    }();
    return bar;
}

int run(const std::vector<BarEntry>& bar, const CheckList::Output& out) {
    CheckList c(out, "  ");
    const PersonaPlan desk = PersonaPlanner::plan(Persona::atAGlance(), bar, BarVariant::desk());
    catalogChecks(c, bar);
    deskChecks(c, desk);
    laptopChecks(c, bar, desk);
    choiceChecks(c, bar, desk);
    mergeChecks(c);
    builtInChecks(c, bar);
    out(c.failures() == 0 ? std::string("clusters self-test: all passed")
                          : "clusters self-test: " + std::to_string(c.failures()) + " FAILED");
    return c.failures() == 0 ? 0 : 1;
}

int run() { return run(measured(), CheckList::standardOutput()); }

} // namespace orv::ClustersSelfTest
