#include "Orvelline/restore/ArrangementSelfTest.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <semaphore>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/ItemText.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/foundation/CheckList.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/ScratchSuite.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/restore/Arrangement.hpp"
#include "Orvelline/restore/ArrangementKeeper.hpp"
#include "Orvelline/restore/BarFit.hpp"
#include "Orvelline/restore/BarPositions.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/Plist.hpp"
#include "platform/defaults/Preferences.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/fs/WriteBehind.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::ArrangementSelfTest {
namespace {

namespace fs = platform::fs;
namespace bp = BarPositions;
using P = StoredPosition;
using Positions = std::vector<P>;
using Prefs = platform::Preferences::Host;

constexpr const char* kProbeDomain = "com.zentrova.orvelline.fileprobe";
constexpr const char* kPlain = "app.zentrova.test.plain";
constexpr const char* kBoxed = "app.zentrova.test.boxed";
constexpr const char* kGroup = "group.zentrova.test";
constexpr const char* kStall = "app.zentrova.test.stall";
constexpr const char* kSelftestID = "selftest-arrangement";

Positions moves(int n) {
    Positions out;
    for (int i = 0; i < n; ++i) out.push_back({"com.app" + std::to_string(i), "Item-0", 100});
    return out;
}

Positions atValue(Positions list, double value) {
    for (auto& p : list) p.value = value;
    return list;
}

std::string plistWith(const platform::ValueDict& dict) { return platform::plist::encodeBinary(platform::Value(dict)); }

// One planted preference file under the scratch library; errors are left to the checks.
void plant(const std::string& root, const std::string& relative, const std::string& item, double value) {
    const std::string path = fs::join(root, relative);
    fs::makeDirs(fs::dirName(path));
    (void)fs::writeAtomic(path, plistWith({{bp::keyPrefix + item, platform::Value(value)}}));
}

bool holds(const Positions& list, const P& p) { return std::find(list.begin(), list.end(), p) != list.end(); }

bool holdsDomain(const std::vector<std::string>& domains, const std::string& d) {
    return std::find(domains.begin(), domains.end(), d) != domains.end();
}

std::set<std::string> domainsOf(const Positions& list) {
    std::set<std::string> out;
    for (const auto& p : list) out.insert(p.domain);
    return out;
}

std::vector<std::string> domainList(const Positions& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p.domain);
    return out;
}

double secondsSince(int64_t startNanos) { return double(platform::Clock::monotonicNanos() - startNanos) / 1e9; }

std::string twoDecimals(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

bool diffEmpty(const Arrangement::Diff& d) { return d.moved.empty() && d.added.empty() && d.removed.empty(); }

Arrangement::Verdict verdict(Arrangement::Verdict::Kind kind, int count) { return {kind, count}; }

// Removes one probe key and flushes it, as the preferences service would.
void removeKey(const std::string& key, const std::string& domain) {
    (void)platform::Preferences::setValue(key, std::nullopt, domain, Prefs::Any);
    (void)platform::Preferences::synchronize(domain, Prefs::Any);
}

// Turns the main loop until the keeper's read in flight lands (bounded).
bool awaitKeeperRead() {
    const int64_t start = platform::Clock::monotonicNanos();
    while (ArrangementKeeper::shared().scanInFlight() && secondsSince(start) < 30) platform::MainLoop::runFor(0.05);
    return !ArrangementKeeper::shared().scanInFlight();
}

// What the run borrows, put back on every path out.
struct Borrowed {
    std::string libraryRoot = bp::libraryRoot();
    double readDeadline = bp::readDeadline();
    ScratchSuite own{"orvelline.selftest.arrangement"};
    ScratchSuite byName{"com.zentrova.orvelline.byname.selftest"};
    ScratchSuite writeProbe{"com.zentrova.orvelline.arrangement-probe"};
    std::string scratch;
    bool lent = false; // the scratch suite stands for the person's defaults

    ~Borrowed() {
        if (lent) ArrangementKeeper::shared().sync(); // the scratch switch is off: the keeper stays stopped
        ArrangementKeeper::useSwitchStore(nullptr);
        SeatStore::useOwnDefaults(nullptr);
        Arrangement::useFolder(std::nullopt);
        DisplayProfiles::allowScratchIDsForTests(false);
        bp::setFileReader({});
        bp::setReadDeadline(readDeadline);
        bp::setLibraryRoot(libraryRoot);
        bp::Stalled::forget(kStall);
        bp::ReadCache::clear();
        // A save still on its way would land in the folder as it goes.
        platform::fs::WriteBehind::drain();
        if (!scratch.empty()) fs::removeTree(scratch);
    }
};

} // namespace

int32_t run() {
    CheckList c;
    Borrowed borrowed;
    std::string problem;
    const auto made = fs::makeScratchDir("orvelline-appdata-selftest-", &problem);
    if (!made || !borrowed.own.defaults()) {
        c.check("a scratch library folder and scratch defaults could be made, so the person's own stay untouched (" +
                    (made ? std::string("no scratch suite") : problem) + ")",
                false);
        return c.summary();
    }
    borrowed.scratch = *made;
    const std::string root = borrowed.scratch;
    auto& own = *borrowed.own.defaults();
    own.set(ArrangementKeeper::enabledKey, platform::Value(false));
    SeatStore::useOwnDefaults(&own);
    ArrangementKeeper::useSwitchStore(&own);
    borrowed.lent = true;
    // Stored positions are read from the scratch library until the live census.
    bp::setLibraryRoot(root);

    // 1. Read cache.
    const std::string probePath = root + "/Preferences/" + kProbeDomain + ".plist";
    const std::string probeKey = std::string(bp::keyPrefix) + "Probe-Item";
    const std::string firstProbe = plistWith(
        {{probeKey, platform::Value::numberReal(1234.5)}, {"unrelated key the parser must ignore", platform::Value::numberInt(9999)}});
    fs::makeDirs(fs::dirName(probePath));
    (void)fs::writeAtomic(probePath, firstProbe);
    const auto first = bp::read(kProbeDomain);
    int parses = bp::ReadCache::parseCount();
    const auto second = bp::read(kProbeDomain);
    const int firstDifference = bp::ReadCache::parseCount() - parses;
    (void)fs::writeAtomic(probePath, plistWith({{probeKey, platform::Value::numberReal(777.0)}}));
    parses = bp::ReadCache::parseCount();
    const auto third = bp::read(kProbeDomain);
    const int secondDifference = bp::ReadCache::parseCount() - parses;
    (void)fs::writeAtomic(probePath, "not a plist");
    (void)bp::read(kProbeDomain);
    const bool brokenCached = bp::ReadCache::has(probePath);
    (void)fs::writeAtomic(probePath, firstProbe);
    std::vector<std::string> thirdValues;
    for (const auto& p : third) thirdValues.push_back(bp::wireNumber(p.value));
    c.check("read cache: an unchanged file reads the same positions again", second == first);
    c.check("read cache: an unchanged file is not parsed again (parses " + std::to_string(firstDifference) +
                ", want 0)",
            firstDifference == 0);
    c.check("read cache: control, a rewritten file is parsed once (parses " + std::to_string(secondDifference) +
                ", want 1)",
            secondDifference == 1);
    c.check("read cache: a file that fails to parse is never cached", !brokenCached);
    c.check("read cache: a rewritten file is parsed again (777, got [" + ItemText::joined(thirdValues) + "])",
            third.size() == 1 && third[0].value == 777.0);
    c.check("read cache: control, the stamp of a missing file is nil (never cached)",
            !bp::stampOf(probePath + ".absent").has_value());

    // 2. Quick poll.
    const std::string ownDomain = bp::ownDomains().count(ORVELLINE_BUNDLE()) ? ORVELLINE_BUNDLE() : *bp::ownDomains().begin();
    const auto quick = bp::quickDomains({"a.keyed", "b.running", "c.idle", ownDomain}, {"a.keyed", "x.unlisted"},
                                        {"b.running", "y.unlisted"});
    c.check("quick poll: reads a keyed, a running and our own domain, and skips an idle one",
            quick == std::vector<std::string>{"a.keyed", "b.running", ownDomain});
    c.check("quick poll: decoy, a keyed or running domain the full scan did not list is never read",
            !holdsDomain(quick, "x.unlisted") && !holdsDomain(quick, "y.unlisted"));
    c.check("quick poll: control, the idle domain is read once its app runs",
            bp::quickDomains({"c.idle"}, {}, {"c.idle"}) == std::vector<std::string>{"c.idle"});

    // 3. One preference file.
    c.check("a position written straight to the plist FILE is found by the scan",
            std::any_of(first.begin(), first.end(), [](const P& p) { return p.name == "Probe-Item" && p.value == 1234.5; }));
    c.check("decoy: a key without the position prefix is ignored", first.size() == 1);
    c.check("negative control: a domain with no plist file reads empty",
            bp::read("com.zentrova.orvelline.no-such-file").empty());

    // 4. Diff.
    const P x100{"com.x", "Item-0", 100}, x900{"com.x", "Item-0", 900}, clock{"com.y", "Clock", 50};
    {
        const auto same = Arrangement::diff({x100, clock}, {x100, clock});
        c.check("no change reads as no change", diffEmpty(same));
        const auto moved = Arrangement::diff({x100}, {x900});
        c.check("a moved item is MOVED, not added-and-removed",
                moved.moved == Positions{x900} && moved.added.empty() && moved.removed.empty());
        c.check("an item dragged for the FIRST time is an addition",
                Arrangement::diff({x100}, {x100, clock}).added == Positions{clock});
        c.check("an app that forgets its position is a removal",
                Arrangement::diff({x100, clock}, {x100}).removed == Positions{clock});
        c.check("negative control: re-ordering the SAME positions is not a change",
                diffEmpty(Arrangement::diff({x100, clock}, {clock, x100})));
    }

    // 5. Verdict.
    {
        using K = Arrangement::Verdict::Kind;
        auto of = [](const Positions& moved) { return Arrangement::Diff{moved, {}, {}}; };
        c.check("no change earns no action", Arrangement::verdict({}, 3).kind == K::nothing);
        c.check("one icon moved is a person dragging, and is learned",
                Arrangement::verdict(of(moves(1)), 3) == verdict(K::learn, 1));
        c.check("three at once is still a person (the poll is only every four seconds)",
                Arrangement::verdict(of(moves(3)), 3) == verdict(K::learn, 3));
        c.check("forty at once is NOT a person, and the saved copy is kept instead",
                Arrangement::verdict(of(moves(40)), 3) == verdict(K::drift, 40));
        c.check("the boundary is exactly where it says it is", Arrangement::verdict(of(moves(4)), 3) == verdict(K::drift, 4));
        c.check("a single FORGOTTEN position is drift, not a drag, however small",
                Arrangement::verdict({{}, {}, {{"com.x", "Item-0", 1}}}, 3) == verdict(K::drift, 1));
        c.check("negative control: raising the limit really does let a larger change be learned",
                Arrangement::verdict(of(moves(40)), 50) == verdict(K::learn, 40));
    }

    // 6. Launch action.
    {
        using K = Arrangement::LaunchAction::Kind;
        const Positions saved{x100, clock};
        auto is = [](const Arrangement::LaunchAction& a, K kind, int count) { return a.kind == kind && a.count == count; };
        c.check("nothing saved for this setup yet: adopt what is here",
                Arrangement::launchAction(std::nullopt, saved, 3).kind == K::capture);
        c.check("an EMPTY saved copy is treated as nothing saved, never as 'everything moved'",
                Arrangement::launchAction(Positions{}, saved, 3).kind == K::capture);
        c.check("an unchanged bar is simply re-stamped", is(Arrangement::launchAction(saved, saved, 3), K::learn, 0));
        c.check("a couple moved while Orvelline was closed is learned",
                is(Arrangement::launchAction(saved, {x900, clock}, 3), K::learn, 1));
        c.check("a login that scrambled the bar KEEPS the saved copy instead of saving over it",
                is(Arrangement::launchAction(moves(40), atValue(moves(40), 9000), 3), K::keep, 40));
        c.check("and an app that FORGOT its position at login never overwrites the saved copy",
                is(Arrangement::launchAction(saved, {x100}, 3), K::keep, 1));
        c.check("negative control: the launch branch really can still learn",
                !is(Arrangement::launchAction(saved, {x900, clock}, 3), K::keep, 1));
    }

    // 7. Bar fit.
    {
        using Items = std::vector<std::pair<std::string, double>>;
        const Items offBar{{"SampleSync", -4000}, {"SampleNotes", 900}};
        const Items fits{{"SampleSync", 1200}, {"SampleNotes", 900}};
        c.check("an app the plan KEEPS that macOS pushed off the bar is reported",
                BarFit::report({"SampleSync", "SampleNotes"}, offBar).evicted == std::vector<std::string>{"SampleSync"});
        c.check("negative control: when everything fits, it says nothing at all",
                !BarFit::report({"SampleSync", "SampleNotes"}, fits).isOverfull() &&
                    !BarFit::report({"SampleSync"}, fits).isOverfull());
        c.check("negative control: an app the plan HIDES is not a casualty, however off-bar it is",
                !BarFit::report({"SampleNotes"}, offBar).isOverfull());
        c.check("each app is named once, even with several items off the bar",
                BarFit::report({"Quenlow"}, {{"Quenlow", -4000}, {"Quenlow", -4100}, {"Quenlow", -4200}}).evicted ==
                    std::vector<std::string>{"Quenlow"});
        const auto told = BarFit::report({"SampleSync"}, offBar).sentence();
        c.check("the sentence names the apps and says it is macOS, not Orvelline",
                told.find("SampleSync") != std::string::npos && told.find("not hidden by Orvelline") != std::string::npos);
        c.check("negative control: a bar that fits produces an EMPTY sentence, not a cheerful one",
                BarFit::report({"SampleSync"}, fits).sentence().empty());
    }

    // 8. Hand-placed own items, on the scratch suite (it starts empty).
    {
        const std::set<std::string> clockOnly{"orvelline.clock"};
        auto placed = [] { return OwnItems::userPlacedKeys(); };
        c.check("the separators are user-placed before anything is dragged",
                placed().count("orvelline.hide.separator") && placed().count("orvelline.hide.separator2"));
        c.check("negative control: a readout starts unprotected, which is the bug that was fixed",
                !placed().count("orvelline.clock"));
        OwnItems::markDragged({"orvelline.clock"});
        c.check("once dragged, the clock is user-placed and the ladder must leave it alone",
                placed().count("orvelline.clock") > 0);
        own.synchronize();
        c.check("and it survives being read back from disk, so a relaunch still respects it",
                platform::Defaults::suite(borrowed.own.name())
                    ->getStringArray(OwnItems::draggedKeysKey)
                    .value_or(std::vector<std::string>{}) == std::vector<std::string>{"orvelline.clock"});
        OwnItems::markDragged({"com.apple.controlcenter.Clock", "Battery"});
        c.check("negative control: a foreign key is never marked as one of ours", OwnItems::draggedKeys() == clockOnly);
        OwnItems::markDragged({"orvelline.logo", "orvelline.hide.toggle"});
        c.check("decoy: a control rung is never marked user-placed, even by the minting path",
                !placed().count("orvelline.logo") && !placed().count("orvelline.hide.toggle") &&
                    OwnItems::draggedKeys() == clockOnly);
        own.set(OwnItems::draggedKeysKey,
                platform::Value(platform::ValueArray{"orvelline.clock", "orvelline.hide.toggle", "orvelline.logo",
                                                     "orvelline.hide.separator"}));
        OwnItems::scrubImpossibleDragMarks();
        c.check("a poisoned install heals: control and spacer marks scrubbed, the readout's kept",
                OwnItems::draggedKeys() == clockOnly);
        OwnItems::forgetDragged();
        c.check("negative control: 'put them back' really does clear the hand placements, or the first drag would "
                "disable the tidy-up for ever",
                !placed().count("orvelline.clock") && placed().count("orvelline.hide.separator"));
    }

    // 9. Restore plan and the never-write list.
    const std::string writeDomain = borrowed.writeProbe.name();
    {
        const P battery{Arrangement::controlCenterDomain, "Battery", 250}, ownClock{ORVELLINE_BUNDLE(), "orvelline.clock", 700};
        const auto plan = Arrangement::plan({battery, x100, ownClock});
        c.check("Control Center is planned separately (it can be put back at once)", plan.controlCenter == Positions{battery});
        c.check("other apps are planned as deferred", plan.otherApps == Positions{x100});
        c.check("Orvelline's OWN positions are never restored",
                plan.skipped == Positions{ownClock} && plan.controlCenter.size() + plan.otherApps.size() == 2);
        // The accepted write goes to a scratch domain of this run, removed again.
        const bool refused = !bp::write(ownClock);
        const bool accepted = bp::write({writeDomain, "never-write-control", 1});
        removeKey(std::string(bp::keyPrefix) + "never-write-control", writeDomain);
        c.check("negative control: and the never-write list actually refuses a write", refused && accepted);
    }

    // 10. Restore sentence.
    {
        auto said = [](int written, int refused, bool restarted, int deferred) {
            return ArrangementKeeper::sentence({written, refused, restarted, deferred});
        };
        auto has = [](const std::string& s, const char* part) { return s.find(part) != std::string::npos; };
        c.check("a deferred restore says when it takes effect", has(said(87, 0, false, 40), "next time they start"));
        c.check("a Control Center restore says the items are back NOW",
                has(said(5, 0, true, 0), "back in place now") && !has(said(5, 0, true, 0), "next time they start"));
        c.check("a refusal is reported, never swallowed", has(said(3, 2, false, 1), "2 refused"));
        c.check("negative control: nothing written says nothing, not a success", said(0, 0, false, 0) == "Nothing to put back.");
    }

    // 11. Domain discovery in the scratch library.
    {
        plant(root, "Preferences/app.zentrova.test.plain.plist", "Plain-Item", 100);
        plant(root, "Preferences/app.zentrova.test.boxed.plist", "Stub-Item", 200);
        plant(root, "Containers/app.zentrova.test.boxed/Data/Library/Preferences/app.zentrova.test.boxed.plist",
              "Boxed-Item", 300);
        plant(root, "Group Containers/group.zentrova.test/Library/Preferences/group.zentrova.test.plist", "Group-Item", 400);
        plant(root, "Preferences/com.apple.AddressBook.plist", "Contacts-Item", 500);
        bp::setLibraryRoot(root); // empties the sandboxed set
        const auto domains = bp::allDomains();
        c.check("positive control: a plain app's domain is discovered from the user's own Preferences",
                holdsDomain(domains, kPlain));
        c.check("decoy: a SANDBOXED app's domain is not discovered by the file scan (its stub is guarded App Data on "
                "macOS 26)",
                !holdsDomain(domains, kBoxed));
        c.check("decoy: a group container's domain is not discovered", !holdsDomain(domains, kGroup));
        c.check("decoy: Contacts' private domain is skipped", !holdsDomain(domains, "com.apple.AddressBook"));
        c.check("positive control: the plain domain's position is read from its file",
                bp::read(kPlain) == Positions{{kPlain, "Plain-Item", 100}});
        c.check("decoy: reading a sandboxed domain DIRECTLY opens neither its stub nor its container (build 386 "
                "returned both)",
                bp::read(kBoxed).empty());
        c.check("decoy: the background signature carries no sandboxed or group position",
                domainList(bp::readAll(std::vector<std::string>{kPlain, kBoxed, kGroup})) ==
                    std::vector<std::string>{kPlain});
        c.check("the scan lists the user's own preferences folders and nothing else",
                bp::preferenceDirectories() == std::vector<std::string>{root + "/Preferences", root + "/Preferences/ByHost"});
        c.check("the sandboxed set is read from the container ROOT listing only",
                bp::sandboxedDomains() == std::set<std::string>{kBoxed});
        plant(root, "Preferences/com.apple.AMPLibraryAgent.plist", "Media-Item", 600);
        c.check("decoy: the media-library domain is skipped", !holdsDomain(bp::allDomains(), "com.apple.AMPLibraryAgent"));
    }

    // 12. A stalled file. The fake reader holds the stall file's open until released.
    {
        plant(root, "Preferences/app.zentrova.test.stall.plist", "Stall-Item", 700);
        auto gate = std::make_shared<std::counting_semaphore<>>(0);
        auto stallOpens = std::make_shared<std::atomic<int>>(0);
        bp::setReadDeadline(0.5);
        bp::setFileReader([gate, stallOpens](const std::string& path) -> std::optional<std::string> {
            if (path.ends_with("/app.zentrova.test.stall.plist")) {
                ++*stallOpens;
                gate->acquire();
            }
            return fs::readFile(path);
        });
        bp::ReadCache::clear();
        int64_t start = platform::Clock::monotonicNanos();
        const auto both = bp::readAll(std::vector<std::string>{kPlain, kStall});
        const double took = secondsSince(start);
        c.check("decoy: a plist whose open never returns is given up on within the deadline (took " + twoDecimals(took) +
                    "s)",
                took < 2.0);
        c.check("control: the plain domain beside the stalled one is still read",
                domainList(both) == std::vector<std::string>{kPlain});
        c.check("the stalled domain is remembered", bp::Stalled::contains(kStall));
        const int opened = stallOpens->load();
        (void)bp::read(kStall);
        c.check("a remembered stall is never opened again in this run", stallOpens->load() == opened);
        bp::Stalled::forget(kStall);
        bp::setFileReader({});
        const auto again = bp::read(kStall);
        c.check("control: once released and forgotten, the same file reads normally",
                again.size() == 1 && again[0].value == 700.0);
        gate->release();
        bp::setReadDeadline(borrowed.readDeadline);
        bp::setLibraryRoot(borrowed.libraryRoot);
    }

    // 13. By-name reads, on a scratch domain of this run.
    {
        const std::string probe = borrowed.byName.name();
        (void)platform::Preferences::setValue(std::string(bp::keyPrefix) + "Probe", platform::Value(77.0), probe, Prefs::Any);
        (void)platform::Preferences::synchronize(probe, Prefs::Any);
        const auto read = bp::readByName({probe, "com.zentrova.orvelline.no-such-domain"}, 8.0);
        c.check("positive control: a position set through cfprefsd is read back BY NAME in a child process",
                holds(read.positions, {probe, "Probe", 77}) && !read.timedOut && !read.failed);
        c.check("negative control: a domain that does not exist yields nothing",
                std::none_of(read.positions.begin(), read.positions.end(),
                             [](const P& p) { return p.domain.ends_with("no-such-domain"); }));
        const auto contacts = bp::readByName({"com.apple.AddressBook"}, 8.0);
        c.check("decoy: the by-name path never asks about Contacts' domain (skipped before any child runs)",
                contacts.skipped == std::vector<std::string>{"com.apple.AddressBook"} && contacts.positions.empty());
        // The wedged reader lives in the run's private scratch folder, never a shared fixed name.
        const std::string hang = root + "/hang.sh";
        (void)fs::writeAtomic(hang, "#!/bin/sh\nsleep 30\n", 0755);
        const int64_t start = platform::Clock::monotonicNanos();
        const auto wedged = bp::readByName({kPlain}, 0.5, hang);
        const double took = secondsSince(start);
        c.check("decoy: a wedged reader is cut off at the timeout and reported NOT MEASURED, never waited on",
                wedged.timedOut && wedged.positions.empty() && took < 5.0);
        c.check("decoy: a reader that cannot start is reported as failed, not as empty",
                bp::readByName({kPlain}, 8.0, root + "/missing").failed);
    }

    // 14. Capture triggers.
    {
        using K = ArrangementKeeper::CaptureTrigger::Kind;
        auto may = [](K kind) { return ArrangementKeeper::CaptureTrigger{kind, ""}.mayDiscoverSandboxedApps(); };
        c.check("a launch never discovers sandboxed apps on its own", !may(K::launch));
        c.check("a poll never does either", !may(K::poll));
        c.check("positive control: a save the person asked for does", may(K::person));
    }

    // 15. Carrying unread domains.
    {
        const P read20{"app.read", "x", 20}, read10{"app.read", "x", 10}, unread{"app.unread", "y", 30};
        const auto carried = ArrangementKeeper::carryUnread({read20}, {read10, unread}, {"app.read"});
        c.check("an app the poll did not read keeps its saved position", holds(carried, unread));
        c.check("an app the poll did read takes the new reading, not the old", holds(carried, read20) && !holds(carried, read10));
        c.check("control: an app the poll read and found gone is dropped",
                !holds(ArrangementKeeper::carryUnread({}, {read10}, {"app.read"}), read10));
    }

    // 16. An arrangement file, in the scratch folder under a scratch id.
    {
        const std::string folder = root + "/support";
        fs::makeDirs(folder);
        Arrangement::useFolder(folder);
        DisplayProfiles::allowScratchIDsForTests(true);
        Positions sorted{x100, clock};
        bp::sortCanonical(sorted);
        const Arrangement saved(sorted, platform::Clock::wall(), kSelftestID, "Test Panel");
        saved.save();
        const auto loaded = Arrangement::load(kSelftestID);
        auto listed = [] {
            const auto ids = Arrangement::storedIDs();
            return std::find(ids.begin(), ids.end(), kSelftestID) != ids.end();
        };
        c.check("a saved arrangement reads back exactly",
                loaded && loaded->positions == sorted && loaded->label == "Test Panel" &&
                    loaded->configurationID == kSelftestID);
        c.check("and its timestamp survives the encode/decode strategies (they must match)",
                loaded && std::abs(loaded->capturedAt - saved.capturedAt) <= 1.0);
        c.check("and it appears in the stored list", listed());
        Arrangement::forget(kSelftestID);
        c.check("negative control: forgetting really removes it", !Arrangement::load(kSelftestID) && !listed());
        Arrangement({x100}, platform::Clock::wall(), "").save();
        c.check("negative control: an empty configuration id is never saved", !Arrangement::load("").has_value());
        DisplayProfiles::allowScratchIDsForTests(false);
        Arrangement::useFolder(std::nullopt);
    }

    // 17. Live census of this Mac (its real library, read only).
    const auto census = bp::readAll();
    const size_t positions = census.size(), apps = domainsOf(census).size();
    c.info("live: " + std::to_string(positions) + " remembered positions across " + std::to_string(apps) + " apps");
    c.info("scan: " + std::to_string(bp::sandboxedDomains().size()) + " sandboxed domains excluded from the file " +
           "scan by design (read by name through cfprefsd, in a child, when the keeper knows them)");
    if (const auto stalled = bp::Stalled::all(); !stalled.empty())
        c.info("NOT MEASURED: " + ItemText::joined(stalled) + " did not open within " + bp::wireNumber(bp::readDeadline()) +
               "s (a consent dialog waits like this) and were skipped; add them to privateAppleDomains");
    c.check("this Mac remembers positions at all (" + std::to_string(positions) + ")", positions >= 1);
    c.check("across more than a handful of apps (" + std::to_string(apps) + ")", apps > 9);

    // 18. Scan high-water: kept in the support folder so the next run compares against it.
    {
        const std::string path = bp::scanHighWaterPath();
        std::optional<long long> recorded;
        if (const auto text = fs::readFile(path)) {
            const std::string t = ItemText::trimmed(*text);
            char* end = nullptr;
            const long long v = t.empty() ? 0 : std::strtoll(t.c_str(), &end, 10);
            if (!t.empty() && end && *end == '\0') recorded = v;
        }
        const long long count = (long long)positions;
        if (!recorded || *recorded < 10) {
            c.info("     NOT MEASURED: no scan high-water recorded on this Mac yet (" + std::to_string(positions) +
                   " keys / " + std::to_string(apps) + " apps). Recording it; the next run compares against it. For "
                   "reference, the Air measured 105 / 64 on 2026-07-28.");
        } else {
            c.check("the position scan has not collapsed on this Mac (" + std::to_string(positions) + " keys / " +
                        std::to_string(apps) + " apps, high-water " + std::to_string(*recorded) + ")",
                    count >= *recorded / 2);
        }
        if ((!recorded && count > 0) || (recorded && *recorded < count))
            (void)fs::writeAtomic(path, std::to_string(count));
    }

    // 19. Read stability.
    {
        auto previous = census;
        auto next = bp::readAll();
        for (int pauses = 0; next != previous && pauses < 3; ++pauses) {
            platform::MainLoop::runFor(0.5);
            previous = std::move(next);
            next = bp::readAll();
        }
        c.check("reading twice gives the same answer (so a poll cannot report phantom drift)", next == previous);
    }

    // 20. Write probe, on a scratch domain of this run.
    {
        const bool wrote = bp::write({writeDomain, "probe", 4242});
        c.check("positive control: a written position reads back", wrote && bp::value(writeDomain, "probe") == 4242.0);
        c.check("negative control: a position never written reads back nil", !bp::value(writeDomain, "never-written"));
        removeKey(std::string(bp::keyPrefix) + "probe", writeDomain);
        c.check("the probe cleans up after itself", !bp::value(writeDomain, "probe"));
    }

    // 21. Keep switch, on the scratch suite: what the keeper does with it, not what was written.
    {
        auto& keeper = ArrangementKeeper::shared();
        ArrangementKeeper::setEnabled(false);
        keeper.sync();
        keeper.poll();
        const bool offIdle = !keeper.running() && !keeper.scanInFlight();
        c.check("with the switch off, the keeper does not run and a poll reads nothing", offIdle);
        ArrangementKeeper::setEnabled(true);
        keeper.poll();
        const bool onReads = keeper.scanInFlight();
        const bool landed = awaitKeeperRead();
        ArrangementKeeper::setEnabled(false);
        c.check("control: with the switch on, the same poll does read (and the stopped keeper drops it)",
                onReads && landed && !keeper.running());
    }

    return c.summary();
}

} // namespace orv::ArrangementSelfTest
