#include "Orvelline/conceal27/Conceal27SelfTest.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/conceal27/ButtonSide27.hpp"
#include "Orvelline/conceal27/ConcealPlan27.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/conceal27/HomeFolderNotice.hpp"
#include "Orvelline/census/PlanIndex.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "Orvelline/foundation/WholeNumber.hpp"

namespace orv::Conceal27SelfTest {
namespace {

using namespace ConcealPlan27;
using L = RevealLevel27;
using ButtonSide27::Icon;
using ButtonSide27::Move;

const std::string own = ORVELLINE_BUNDLE();

bool has(const BundleSet& s, const std::string& b) { return s.count(b) > 0; }
template <class T> bool contains(const std::vector<T>& v, const T& x) { return std::find(v.begin(), v.end(), x) != v.end(); }

std::string whole(double v) { return wholeText(v); }

Icon icon(const std::string& name, PlanSide side, double x, double width = 0, std::string bundle = {}) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    lower.erase(std::remove(lower.begin(), lower.end(), ' '), lower.end());
    return Icon{name, name, bundle.empty() ? "com.test." + lower : bundle, x, width, side, false};
}

std::vector<std::string> names(const std::vector<Move>& moves, bool right) {
    std::vector<std::string> out;
    for (const auto& m : moves)
        if (m.toRightOfButton == right) out.push_back(m.name);
    return out;
}

std::vector<std::string> allNames(const std::vector<Move>& moves) {
    std::vector<std::string> out;
    for (const auto& m : moves) out.push_back(m.name);
    return out;
}

PlacedItem item(const std::string& bundle, const std::string& app, const std::string& label, double x) {
    return PlacedItem(bundle, app, label, {}, x, 22, 6);
}

void groupsOneToFour(CheckList& c) {
    const BundleSet x{"x"}, ab{"a", "b"};
    c.check("forced re-apply, nothing changed: skipped", redundantForced(x, x, true, ab, ab, 500, 500));
    c.check("an app quit (its id stays on the live list): skipped", redundantForced(x, x, true, {"a"}, ab, 500, 500));
    c.check("a relaunch under a listed bundle id: skipped (macOS 27.2 covers it by id)",
            redundantForced(x, x, true, ab, {"a", "b", "c"}, 500, 500));
    c.check("control: a running app the live list does not name re-asserts (Quenlow Performance, 2026-11-12)",
            !redundantForced(x, x, true, {"a", "b", "com.quenlow"}, ab, 500, 500));
    c.check("control: MenuBarAgent restarted (new process) re-asserts", !redundantForced(x, x, true, ab, ab, 501, 500));
    c.check("control: a different hidden set, or nothing live, re-asserts",
            !redundantForced({"y"}, x, true, ab, ab, 500, 500) && !redundantForced(x, x, false, ab, ab, 500, 500));
    c.check("control: MenuBarAgent not found never counts as covered", !redundantForced(x, x, true, ab, ab, 0, 0));

    const BundleSet concealedNow{"x", "com.dropbox"};
    c.check("a concealed app that quit stays in the hidden set (its relaunch needs no rebuild)",
            keepingQuit(x, concealedNow, {}, {}, {}, true) == concealedNow);
    c.check("control: running, placed by the rows, or lifted, the plan alone decides",
            keepingQuit(x, concealedNow, {"com.dropbox"}, {}, {}, true) == x &&
                keepingQuit(x, concealedNow, {}, {"com.dropbox"}, {}, true) == x &&
                keepingQuit(x, concealedNow, {}, {}, {"com.dropbox"}, true) == x);
    c.check("control: another reveal level, or nothing to hide, keeps nothing",
            keepingQuit(x, concealedNow, {}, {}, {}, false) == x && keepingQuit({}, concealedNow, {}, {}, {}, true).empty());

    const std::vector<ProcessEntry> base{{10, "com.quenlow"}, {20, "com.apple.MenuBarAgent"}};
    auto with = [&](std::vector<ProcessEntry> more) {
        auto list = base;
        list.insert(list.end(), more.begin(), more.end());
        return list;
    };
    c.check("a tool with no bundle id never changes the key (osascript, node)",
            nameable(with({{900, std::nullopt}, {901, ""}, {-1, "com.ghost"}})) == std::set<int32_t>{10, 20});
    c.check("a process listed with no bundle id earns a later look; a named one and a dead one do not",
            unnamed(with({{900, std::nullopt}, {901, ""}, {-1, std::nullopt}})) == std::set<int32_t>{900, 901});
    c.check("control: an app with a bundle id still changes it", nameable(with({{30, "com.new"}})) != nameable(base));
    c.check("control: a relaunch under the same bundle id still changes it",
            nameable({{11, "com.quenlow"}, {20, "com.apple.MenuBarAgent"}}) != nameable(base));

    const std::set<int32_t> old{100, 200};
    auto launch = runningChange(old, {100, 200, 300});
    c.check("launch watch: a new process is a launch", launch.launched && !launch.quit);
    auto relaunch = runningChange(old, {100, 300});
    c.check("launch watch: a relaunch under the same app is a launch AND a quit (new pid, old pid gone)",
            relaunch.launched && relaunch.quit);
    auto quit = runningChange(old, {100});
    c.check("launch watch: a quit alone is not a launch", quit.quit && !quit.launched);
    auto same = runningChange(old, old);
    c.check("negative control: the same processes are no change at all", !same.launched && !same.quit);
}

void groupsFiveToSeven(CheckList& c) {
    // The launch watch, by the notice the concealer subscribes to.
    const std::string watched = Concealer27::launchWatchNotice();
    c.check("launch watch: observes the running-apps list",
            watched == platform::notices::runningApplicationsDidChange);
    c.check("launch watch: does not rely on the launch notification (never posted for menu-bar-only apps)",
            watched != platform::notices::didLaunchApplication);

    const std::vector<OwnPoint> clockOnly{{0, 0}, {1300, 6}};
    c.check("room: with the button in macOS's overflow, our clock on the built-in bar gives the bar",
            roomAnchorY(0.0, clockOnly, 0, 1512, 0) == std::optional<double>(6));
    c.check("room: the button answers first when it is on a bar",
            roomAnchorY(7.0, {{1300, 6}}, 0, 1512, 0) == std::optional<double>(7));
    c.check("room control: our icons on ANOTHER display's bar never stand in for the built-in one",
            !roomAnchorY(std::nullopt, {{1500, 6}, {2300, 6}}, 204, 1716, 1080));
    c.check("room control: an icon parked off every bar (y 0) is not a bar",
            !roomAnchorY(std::nullopt, {{1300, 0}}, 0, 1512, 0));

    const Rows R{{"com.cleanshot", PlanSide::hide},  {"com.onedrive", PlanSide::alwaysHide},
                 {"com.chatgpt", PlanSide::keep},    {"com.quenlow", PlanSide::hide},
                 {"com.quenlow", PlanSide::keep},    {own, PlanSide::hide}};
    const auto closed = concealed(R, L::allHidden, {own});
    c.check("curtain closed: Row 1 and Row 2 apps are concealed", closed == BundleSet{"com.cleanshot", "com.onedrive"});
    c.check("an app with one icon kept on the Main Stage is never concealed", !has(closed, "com.quenlow"));
    c.check("Orvelline itself is never concealed", !has(closed, own));
    c.check("curtain open: only Row 2 stays concealed", concealed(R, L::rowOneShown, {}) == BundleSet{"com.onedrive"});
    c.check("Row 2 opened too: nothing is concealed (no assertion, Apple's clock keeps its clicks)",
            concealed(R, L::allShown, {}).empty());
}

void groupsEightToFourteen(CheckList& c) {
    const std::string home = "/Users/quill";
    const std::map<std::string, std::string> paths{{"a.quenlow", home + "/Applications/Quenlow.app"},
                                                   {"b.quorrin", "/Applications/Quorrin.app"},
                                                   {"x", "/Users/quillan/Applications/X.app"}};
    const auto blockers = homeBlockers({"a.quenlow", "b.quorrin"}, paths, home);
    c.check("an app shown from the home Applications folder holds concealment back",
            blockers == std::vector<std::string>{"a.quenlow"});
    c.check("negative control: an app in /Applications never holds it back", !contains(blockers, std::string("b.quorrin")));
    c.check("negative control: a home folder named like a prefix is not the home folder",
            homeBlockers({"x"}, paths, home).empty());
    const Rows hub{{"com.zentrova.hub", PlanSide::hide}, {"com.zentrova.quibbon", PlanSide::keep}};
    const auto hubTarget = concealed(hub, L::allHidden, {own});
    const auto hubBlockers = homeBlockers({"com.zentrova.quibbon"}, {{"com.zentrova.hub", "/Applications/Hub.app"}}, home);
    c.check("an app in /Applications that the plan keeps in Row 1 hides with the curtain closed",
            hubTarget == BundleSet{"com.zentrova.hub"} && hubBlockers.empty());
    c.check("control: an app in /Applications the plan keeps on the Main Stage stays",
            !has(hubTarget, "com.zentrova.quibbon"));
    c.check("the maker's sibling app Varnick stays on the bar by default (never concealed to make room)",
            contains(keepOnBarDefault, std::string("com.zentrova.varnick")));

    const auto room = makeRoom({{"com.zentrova.varnick", 600, 24, false}, {"com.nordvpn.macos", 640, 24, true}}, 30, 8);
    c.check("making room hides an ordinary app and never the kept one",
            room.apps == std::vector<std::string>{"com.nordvpn.macos"} &&
                !contains(room.order, std::string("com.zentrova.varnick")));

    const std::vector<std::string> drovik{"a.drovik"};
    auto r1 = resolve({"com.cleanshot"}, L::allHidden, drovik, false);
    c.check("curtain closed with a home-folder app visible: Row 1 is still hidden", r1.target == BundleSet{"com.cleanshot"});
    c.check("and that app is named as leaving with the curtain", r1.leaving == drovik && r1.openedFor.empty());
    auto r2 = resolve({"com.onedrive"}, L::rowOneShown, drovik, false);
    c.check("curtain open: Row 2 opens too rather than taking a visible home-folder app with it",
            r2.target.empty() && r2.leaving.empty() && r2.openedFor == drovik);
    c.check("a strip click on a home-folder app hides nothing for the lift",
            resolve({"com.cleanshot"}, L::allHidden, {}, true).target.empty());
    auto r3 = resolve({"com.onedrive"}, L::rowOneShown, {}, false);
    c.check("negative control: no home-folder app, Row 2 stays hidden with the curtain open",
            r3.target == BundleSet{"com.onedrive"} && r3.leaving.empty() && r3.openedFor.empty());
    auto r4 = resolve({}, L::allHidden, drovik, false);
    c.check("nothing to hide: no assertion, nothing reported", r4.target.empty() && r4.leaving.empty() && r4.openedFor.empty());

    c.check("the notice posts once per new set of apps",
            HomeFolderNotice::shouldPost({"Drovik"}, {}) && !HomeFolderNotice::shouldPost({"Drovik"}, {"Drovik"}) &&
                HomeFolderNotice::signature({"Setapp", "Drovik"}) == "Drovik|Setapp");
    c.check("sets A, B, then A again: A is not told twice",
            !HomeFolderNotice::shouldPost({"Drovik"}, {"Drovik", "Setapp"}));
    c.check("negative control: an empty set never posts", !HomeFolderNotice::shouldPost({}, {}));

    const auto allow = allowlist({"com.cleanshot"}, {"com.cleanshot", "com.chatgpt"}, own);
    c.check("the allowlist keeps every other running app and Orvelline", allow == std::vector<std::string>{"com.chatgpt", own});
    c.check("negative control: a concealed app is never on the allowlist", !contains(allow, std::string("com.cleanshot")));
    c.check("negative control: a Main Stage app is never concealed",
            !has(concealed({{"com.x", PlanSide::keep}}, L::allHidden, {}), "com.x"));

    const auto finder = item("com.apple.finder", "Finder", "Finder", 100);
    const auto chatgpt = item("com.chatgpt", "ChatGPT", "ChatGPT", 200);
    const auto perf = item("com.quenlow", "Quenlow", "Quenlow Performance", 300);
    const auto meter = item("com.quenlow", "Quenlow", "Quenlow Meter", 340);
    auto bundles = [](const std::vector<PlacedItem>& items) {
        std::vector<std::string> out;
        for (const auto& i : items) out.push_back(i.bundle);
        return out;
    };
    c.check("an icon a census missed whose app still runs is still placed",
            bundles(placeable({chatgpt}, {finder}, {"com.apple.finder", "com.chatgpt"})) ==
                std::vector<std::string>{"com.chatgpt", "com.apple.finder"});
    c.check("negative control: a missed icon whose app quit is dropped",
            bundles(placeable({chatgpt}, {finder}, {"com.chatgpt"})) == std::vector<std::string>{"com.chatgpt"});
    c.check("an icon the census saw is never doubled by its carried copy",
            placeable({finder}, {finder}, {"com.apple.finder"}).size() == 1);
    auto quen = placeable({meter}, {perf, meter}, {"com.quenlow"});
    c.check("an app's Main Stage icon a read missed is still placed beside its seen sibling",
            quen.size() == 2 && quen[0].label == "Quenlow Meter" && quen[1].label == "Quenlow Performance");
    c.check("so the app is never concealed for it",
            !has(concealed({{"com.quenlow", PlanSide::hide}, {"com.quenlow", PlanSide::keep}}, L::allHidden, {}),
                 "com.quenlow"));
    const auto installed = [](const std::string& b) { return b == "com.apple.finder"; };
    IconPlan shows;
    shows.show = {"com.apple.finder-Finder"};
    IconPlan hides;
    hides.hide = {"com.apple.finder-Finder"};
    c.check("decoy: the plan before the move put the missed icon on the Main Stage",
            PlanIndex(shows, true, installed).side(finder) == PlanSide::keep);
    c.check("a carried icon takes the row the CURRENT plan gives it",
            PlanIndex(hides, true, installed).side(finder) == PlanSide::hide);

    c.check("a cached answer is reused for a moment when nothing launched or quit",
            cacheUsable(1.0, {"a", "b"}, {"a", "b"}, false));
    c.check("an app launch skips the cache", !cacheUsable(1.0, {"a", "b"}, {"a", "b", "c"}, false));
    c.check("an app quit skips the cache", !cacheUsable(1.0, {"a", "b"}, {"a"}, false));
    c.check("negative controls: a forced read and a 5-second-old answer skip it",
            !cacheUsable(1.0, {"a"}, {"a"}, true) && !cacheUsable(5.0, {"a"}, {"a"}, false));
}

void groupsFifteenToSeventeen(CheckList& c) {
    using K = PlanSide;
    const std::vector<Icon> A{icon("Plumbrey", K::keep, 842),  icon("CleanShot", K::hide, 904),
                              icon("Setapp", K::hide, 922),    icon("Tarrowin Drive", K::keep, 944),
                              icon("Zelbrow", K::keep, 963),   icon("Pellimont", K::keep, 981),
                              icon("ChatGPT", K::hide, 1015),  icon("Drovik", K::hide, 1069),
                              icon("Cindervale", K::keep, 1208)};
    std::vector<Icon> B{icon("CleanShot", K::hide, 904), icon("ChatGPT", K::hide, 940), icon("Drovik", K::hide, 960),
                        icon("Weather", K::hide, 980, 0, "com.apple.weather.menu"), icon("Pellimont", K::keep, 1015),
                        icon("Tarrowin Contacts", K::keep, 1040)};
    const auto a = ButtonSide27::moves(A, 997, std::nullopt, std::nullopt);
    const std::vector<std::string> rightA{"Pellimont", "Zelbrow", "Tarrowin Drive", "Plumbrey"};
    c.check("Main Stage icons left of the button move right of it, nearest first so their order holds",
            names(a, true) == rightA);
    c.check("row icons right of the button move left of it, nearest first",
            names(a, false) == std::vector<std::string>{"ChatGPT", "Drovik"});
    c.check("Main Stage moves come before row moves",
            a.size() == 6 && std::all_of(a.begin(), a.begin() + 4, [](const Move& m) { return m.toRightOfButton; }));
    c.check("the curtain never moves: an open bar with rows left and the Main Stage right needs no move",
            ButtonSide27::moves(B, 997, std::nullopt, std::nullopt).empty());
    c.check("macOS places its own items (MenuBarAgent's microphone pill), so the side rules skip them; Apple's Weather "
            "and other apps stay judged",
            ButtonSide27::macOSPlaces("com.apple.MenuBarAgent") && !ButtonSide27::macOSPlaces("com.apple.weather.menu") &&
                !ButtonSide27::macOSPlaces("com.test.drovik"));
    B.push_back(icon("Late", K::hide, 1060));
    c.check("decoy: one row icon right of the button (it would push the button left on open) is moved left",
            allNames(ButtonSide27::moves(B, 997, std::nullopt, std::nullopt)) == std::vector<std::string>{"Late"});
    const auto all = allNames(a);
    c.check("icons already on their side stay put (CleanShot, Setapp, Cindervale)",
            !contains(all, std::string("CleanShot")) && !contains(all, std::string("Setapp")) &&
                !contains(all, std::string("Cindervale")));
    c.check("control: a bar already right is left alone",
            ButtonSide27::moves({icon("Quenlow", K::keep, 1100), icon("Setapp", K::hide, 900)}, 997, std::nullopt,
                                std::nullopt)
                .empty());
    c.check("decoy: an Apple item is never dragged, whatever side the plan gives it",
            ButtonSide27::moves({icon("Wi-Fi", K::keep, 900, 0, "com.apple.controlcenter")}, 997, std::nullopt,
                                std::nullopt)
                .empty());
    c.check("Apple's Weather, its own process with one icon, moves like any other app's",
            allNames(ButtonSide27::moves({icon("Weather", K::hide, 1165, 0, "com.apple.weather.menu")}, 1059,
                                         std::nullopt, std::nullopt)) == std::vector<std::string>{"Weather"});
    auto hidden = icon("Plumbrey", K::keep, 842);
    hidden.hidden = true;
    c.check("decoy: a hidden app's last x is never judged",
            ButtonSide27::moves({hidden}, 997, std::nullopt, std::nullopt).empty());
    c.check("an icon the plan has no opinion on stays put",
            ButtonSide27::moves({icon("Odd", K::unknown, 900)}, 997, std::nullopt, std::nullopt).empty());
    const std::vector<Icon> near{icon("Near", K::keep, 976, 18), icon("Far", K::keep, 958, 18),
                                 icon("Under", K::keep, 950, 18)};
    c.check("decoy: with no housing on the bar, every Main Stage icon left of the button moves",
            ButtonSide27::moves(near, 997, 988, std::nullopt).size() == 3);
    c.check("near the camera housing only the moves that keep the button clear of it are taken",
            allNames(ButtonSide27::moves(near, 997, 988, 960)) == std::vector<std::string>{"Near"});
    c.check("the room runs out: two clear icons, room for one, and the nearer one moves",
            allNames(ButtonSide27::moves({icon("C", K::keep, 981, 18), icon("D", K::keep, 972, 18)}, 999, 990, 960)) ==
                std::vector<std::string>{"C"});
    c.check("an icon under or straddling the housing is never moved",
            !contains(allNames(ButtonSide27::moves({icon("Under", K::keep, 950, 18)}, 1100, 1090, 960)),
                      std::string("Under")));
    c.check("control: with room to spare, the housing changes nothing",
            ButtonSide27::moves({icon("A", K::keep, 1010, 18), icon("B", K::keep, 1030, 18)}, 1100, 1090, 960).size() ==
                2);

    const std::vector<double> ours{2.05, 1.85, 30, 30, 30, 30};
    using ButtonSide27::InputWatch;
    c.check("our own events are not a person (the system saw each kind as long ago as we posted it)",
            !InputWatch::personReturned({2, 1.8, 400, 400, 400, 400}, ours));
    c.check("a key press since the pass began is a person", InputWatch::personReturned({2, 1.8, 400, 400, 3, 400}, ours));
    c.check("a pointer move newer than our last one is a person",
            InputWatch::personReturned({0.4, 1.8, 400, 400, 400, 400}, ours));
    c.check("a click newer than our press is a person", InputWatch::personReturned({2, 0.6, 400, 400, 400, 400}, ours));
    c.check("control: an event arriving a moment after we posted it stays ours",
            !InputWatch::personReturned({1.9, 1.8, 400, 400, 400, 400}, ours));

    const double t0 = 1'780'000'000;
    const ButtonSide27::Refusal twice{2, t0}, once{1, t0};
    c.check("an icon refused twice waits out the cool-off, then is tried again",
            !ButtonSide27::mayTry(twice, t0 + 600, 7200) && ButtonSide27::mayTry(twice, t0 + 7300, 7200) &&
                ButtonSide27::mayTry(once, t0, 7200) && ButtonSide27::mayTry(std::nullopt, t0, 7200));
}

void groupsTwentyAndTwentyOne(CheckList& c) {
    const std::string app = "app.zentrova.trovanel2";
    std::vector<Seat> seats{{app, 1145, 37, false},
                            {app, 1611, 380, false},
                            {"com.apple.MenuBarAgent", 1860, 60, false},
                            {"com.test.dropbox", 1180, 30, true},
                            {"com.test.quenlow", 1240, 40, true},
                            {"com.test.quenlow", 1290, 40, true},
                            {"com.test.meters", 1350, 120, true}};
    const auto tight = makeRoom(seats, 663.5, 8);
    c.check("too wide for the built-in bar (" + whole(tight.need) +
                "pt): Main Stage apps go, nearest the button first, whole apps, until it fits",
            tight.apps == std::vector<std::string>{"com.test.dropbox", "com.test.quenlow"});
    c.check("control: a bar that fits hides nothing", makeRoom(seats, 900, 8).apps.empty());
    c.check("control: Orvelline's own icons and Apple's are never chosen, even when nothing else can go",
            makeRoom({seats[0], seats[1], seats[2]}, 300, 8).apps.empty());
    c.check("macOS's button on the built-in bar adds one app; none left to add leaves it",
            roomStep(true, std::nullopt, std::nullopt, 1, 3, false) == std::optional<int>(2) &&
                !roomStep(true, std::nullopt, std::nullopt, 3, 3, false));
    c.check("room to spare past the last app's width plus 16pt takes one back (the 5:24pm overshoot: 55pt over a 22pt app)",
            roomStep(false, 55.0, 22.0, 2, 3, false) == std::optional<int>(1));
    c.check("controls: too little to spare, a blocked step down, or no reading leaves the count",
            !roomStep(false, 30.0, 22.0, 2, 3, false) && !roomStep(false, 55.0, 22.0, 2, 3, true) &&
                !roomStep(std::nullopt, 55.0, 22.0, 2, 3, false));
    c.check("macOS's Show Hidden button just right of the camera reads as overflowing",
            overflowShown({{false, 1300}, {true, 852}}, 848) == std::optional<bool>(true));
    c.check("controls: MenuBarAgent's own icons at the far right, or another app's button there, are not it; no answer "
            "is NOT MEASURED",
            overflowShown({{true, 1400}}, 848) == std::optional<bool>(false) &&
                overflowShown({{false, 852}}, 848) == std::optional<bool>(false) && !overflowShown({}, 848));
    std::vector<Seat> reshuffled{seats[0], seats[1], seats[2], {"com.test.quenlow", 1180, 40, true},
                                 {"com.test.quenlow", 1230, 40, true}, {"com.test.dropbox", 1280, 30, true},
                                 {"com.test.meters", 1350, 120, true}};
    const std::map<std::string, int> rank{{"com.test.dropbox", 1}, {"com.test.quenlow", 2}, {"com.test.meters", 3}};
    c.check("the hidden apps follow the published Main Stage order, not where macOS last put them",
            makeRoom(reshuffled, 663.5, 8, rank).order ==
                std::vector<std::string>{"com.test.dropbox", "com.test.quenlow", "com.test.meters"});
    c.check("the laptop alone (built-in, primary, camera housing): room is made beside the camera",
            makesRoom(true, true, true));
    c.check("an external primary display with the laptop open: nothing leaves it for the laptop's bar",
            !makesRoom(true, false, true));
    c.check("controls: an external primary display, or a built-in one with no camera housing, makes no room",
            !makesRoom(false, true, false) && !makesRoom(true, true, false));
    const auto byPlace = makeRoom(reshuffled, 663.5, 8);
    c.check("decoy: ranked by live place alone, the same reshuffle hides Quenlow Performance first",
            !byPlace.order.empty() && byPlace.order.front() == "com.test.quenlow");
    auto withNew = reshuffled;
    withNew.push_back({"com.test.new", 1500, 24, true});
    const auto fresh = makeRoom(withNew, 663.5, 8, rank);
    c.check("an app the published order does not list yet goes first, where macOS puts a new icon",
            !fresh.order.empty() && fresh.order.front() == "com.test.new");
    auto mixed = seats;
    mixed.push_back({"com.test.mixed", 1170, 90, true});
    mixed.push_back({"com.test.mixed", 1700, 20, false});
    const auto m = makeRoom(mixed, 663.5, 8);
    c.check("an app with one icon that cannot go is never chosen",
            !m.apps.empty() && m.apps.front() == "com.test.dropbox" && !contains(m.order, std::string("com.test.mixed")));

    using ButtonSide27::Arm;
    c.check("the idle timer tidies when the curtain is shut and a person's last open found row icons right of the button",
            ButtonSide27::arm(true, true, true) == Arm::tidy);
    c.check("control: an open curtain, hiding off, or nothing found runs the ordinary pass",
            ButtonSide27::arm(false, true, true) == Arm::pass && ButtonSide27::arm(true, false, true) == Arm::pass &&
                ButtonSide27::arm(true, true, false) == Arm::pass);
    c.check("a drop to the right releases inside the button's right edge, to the left inside its left edge",
            ButtonSide27::dropX(988, 18, true) == 1002 && ButtonSide27::dropX(988, 18, false) == 991);
}

} // namespace

int run() { return run(CheckList::standardOutput()); }

int run(const CheckList::Output& out) {
    CheckList c(out);
    groupsOneToFour(c);
    groupsFiveToSeven(c);
    groupsEightToFourteen(c);
    groupsFifteenToSeventeen(c);
    for (const auto* group : {&logoLookChecks, &autoCloseChecks}) {
        if (*group) (*group)(c);
        else c.info("NOT MEASURED: the curtain's checks are not wired into this run");
    }
    groupsTwentyAndTwentyOne(c);
    out(c.failures() == 0 ? std::string("ALL CHECKS PASSED") : std::to_string(c.failures()) + " FAILED");
    return c.failures() == 0 ? 0 : 1;
}

} // namespace orv::Conceal27SelfTest
