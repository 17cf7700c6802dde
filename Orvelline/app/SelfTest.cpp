#include "Orvelline/clock/ClockHandoff.hpp"
#include "Orvelline/app/SelfTest.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "Orvelline/battery/BatteryMarks.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/MainStack.hpp"
#include "Orvelline/foundation/OrvellineMark.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/system/FocusGate.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/sampler/StackSampler.hpp"

namespace orv {

void stackSelftestSpin(PollSemaphore& semaphore) {
    // Ends as soon as the capture signals; the limit only guards against a
    // capture that never runs, since a loaded machine can hold the worker back
    // for seconds and a capture after the spin would read an idle thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    static thread_local uint64_t state = 0x9E3779B97F4A7C15ull;
    volatile uint64_t sink = 0;
    // The clock is read seldom: a capture landing in the call's linker stub
    // could not be unwound past it, and this frame would go unnamed.
    for (uint64_t round = 1; !semaphore.tryWait(); ++round) {
        for (int i = 0; i < 1000; ++i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            sink = sink + (state >> 33);
        }
        if (round % 4096 == 0 && std::chrono::steady_clock::now() >= deadline) break;
    }
}

namespace SelfTest {

namespace {

using OwnItems::NotchGap;
using OwnItems::PlacementVerdict;

// A fixture bar item: the app's own unless said otherwise.
PlacedItem own(const std::string& label, double x, double width, double y = 0) {
    return PlacedItem(ORVELLINE_BUNDLE(), "Orvelline", label, "", x, width, y, true, true);
}

// Only the sibling that runs and shows the time owns the clock.
void clockHandoff(Checks& c, const Subjects&) {
    TarrowinClockHandoff::selftest([&c](const std::string& label, bool passed) { c.check(label, passed); });
}

// The stall watch can name a busy main thread.
void stallWatch(Checks& c, const Subjects&) {
    platform::assertMain("SelfTest stall watch");
    MainStack::remember();
    struct Shared {
        PollSemaphore done;
        std::mutex mu;
        std::vector<uint64_t> offsets;
        std::vector<std::string> names;
    };
    auto shared = std::make_shared<Shared>();
    platform::dispatchGlobal(platform::QoS::UserInitiated, [shared] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        uint64_t buf[64];
        const int n = MainStack::capture(buf, 64);
        auto offsets = MainStack::ownOffsets(buf, n);
        std::vector<uint64_t> firstThree(offsets.begin(), offsets.begin() + long(std::min<size_t>(3, offsets.size())));
        auto names = MainStack::names(firstThree);
        {
            std::lock_guard<std::mutex> lock(shared->mu);
            shared->offsets = std::move(offsets);
            shared->names = std::move(names);
        }
        shared->done.signal();
    });
    stackSelftestSpin(shared->done);

    std::vector<uint64_t> offsets;
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> lock(shared->mu);
        offsets = shared->offsets;
        names = shared->names;
    }
    c.check("the stall watch reads the busy main thread's own frames (" + std::to_string(offsets.size()) + " found)",
            !offsets.empty());
    if (!platform::sampler::symbolizerAvailable()) return; // no symbolizer: the naming check is left out
    // The capture may land in a call the spin makes (the clock, the
    // semaphore): the spin is then a frame or two further out, and the one
    // shown is the one that was found.
    const auto spin = std::find_if(names.begin(), names.end(),
                                   [](const std::string& n) { return n.find("stackSelftestSpin") != std::string::npos; });
    const std::string shown = spin != names.end() ? *spin : names.empty() ? std::string("none") : names.front();
    c.check("and names the function it was busy in (" + shown + ")", spin != names.end());
}

// The drawn logo mark.
// The gate's hooks are the process's: each is put back as it was found.
void focusGate(Checks& c, const Subjects&) {
    platform::assertMain("SelfTest focus gate");
    const auto savedActive = FocusGate::isActive;
    const auto savedRecord = FocusGate::record;
    const auto savedNotice = FocusGate::activationNotice;
    auto lines = std::make_shared<std::vector<std::string>>();
    FocusGate::record = [lines](const std::string& id, const std::string& detail) { lines->push_back(id + " " + detail); };

    c.check("focus gate: nothing held reads false", !FocusGate::runHeld());
    int ran = 0;
    FocusGate::holdForNextClick([&ran] { ++ran; });
    const bool first = FocusGate::runHeld();
    c.check("focus gate: a held window runs on the next logo click", first && ran == 1);
    c.check("focus gate: and only once", !FocusGate::runHeld() && ran == 1);

    auto shown = std::make_shared<bool>(false), other = std::make_shared<bool>(false);
    FocusGate::isActive = [] { return false; };
    FocusGate::whenPersonOpened("selftest", [shown] { *shown = true; }, [other] { *other = true; });
    platform::MainLoop::runFor(FocusGate::activationWindow + 0.4);
    c.check("focus gate: a background open shows no window", !*shown && *other);
    c.check("focus gate: and records why", std::any_of(lines->begin(), lines->end(), [](const std::string& l) {
                return l.rfind("focus.held selftest", 0) == 0;
            }));

    *shown = *other = false;
    FocusGate::isActive = [] { return true; };
    FocusGate::whenPersonOpened("selftest", [shown] { *shown = true; }, [other] { *other = true; });
    c.check("focus gate control: an app the person opened shows the window", *shown && !*other);

    *shown = false;
    FocusGate::isActive = [] { return false; };
    FocusGate::activationNotice = "orvelline.selftest.becameActive";
    FocusGate::whenPersonOpened("selftest", [shown] { *shown = true; });
    platform::NotificationCenter::defaultCenter().post("orvelline.selftest.becameActive");
    FocusGate::activationNotice = savedNotice;
    platform::MainLoop::runFor(0.1);
    c.check("focus gate: activation just after the reopen still shows it", *shown);

    FocusGate::isActive = savedActive;
    FocusGate::record = savedRecord;
    FocusGate::activationNotice = savedNotice;
}

void logoMark(Checks& c, const Subjects& s) {
    auto image = s.mark(100);
    platform::PixelData px;
    if (image) px = image->tiffRepresentation();
    if (!image || px.empty()) {
        c.check("drawn mark: bar pixel is opaque", false);
        c.check("negative control: corner pixel is empty", false);
    } else {
        // The representation is at the backing scale: read the points (25, 50) and (2, 2).
        const double scale = px.width / image->size().width;
        auto alpha = [&](double x, double y) { return px.alphaAt(int(x * scale), int(y * scale)) / 255.0; };
        c.check("drawn mark: bar pixel is opaque", alpha(25, 50) > 0.5);
        c.check("negative control: corner pixel is empty", alpha(2, 2) <= 0.5);
    }
    c.check("mark is a template image", image && image->isTemplate());
}

// The held-charge bars sit level with the digits. They are placed on the
// half-point grid, one device pixel, so their centre may lie one pixel off the
// digits' own: with this system's font the percent sign rises a pixel above
// the digits and the split reads 2 / 0.
void markCentring(Checks& c, const Subjects& s) {
    const auto delta = s.markCentreDelta();
    if (!delta) {
        c.check("clamshell mark centring: NOT MEASURED (the probe found no ink to compare)", false);
        return;
    }
    const auto [above, below] = s.markCentreSplit();
    char label[160];
    std::snprintf(label, sizeof label, "clamshell mark has equal space above and below (%dpx / %dpx, offset %.2fpt)",
                  above, below, *delta / 2);
    c.check(label, std::abs(above - below) <= 2 && std::abs(*delta) <= 1);
}

// Placement watchdog verdicts.
void placementVerdicts(Checks& c, const Subjects& s) {
    struct Row {
        bool onBar;
        std::optional<bool> logoReachable;
        bool notched;
        PlacementVerdict expected;
        const char* label;
    };
    const Row rows[] = {
        {false, std::nullopt, false, PlacementVerdict::parked, "watchdog: off the bar is PARKED"},
        {true, false, false, PlacementVerdict::logoUnreachable,
         "watchdog: a logo seated behind our own divider is LOGO UNREACHABLE"},
        {true, true, false, PlacementVerdict::placed,
         "negative control: logo right of the divider does NOT trip the watchdog"},
        {true, std::nullopt, false, PlacementVerdict::placed,
         "negative control: an unreadable bar (no Accessibility) is not a failure"},
        {true, true, true, PlacementVerdict::notched,
         "watchdog: a notched sibling with a healthy logo is NOTCHED, not placed"},
        {false, std::nullopt, true, PlacementVerdict::parked,
         "watchdog: a logo genuinely off the bar still outranks a notched sibling"},
        {true, true, false, PlacementVerdict::placed, "negative control: nothing in the gap still reads PLACED"},
    };
    for (const auto& r : rows) c.check(r.label, s.placementVerdict(r.onBar, r.logoReachable, r.notched) == r.expected);
}

// Own items under the notch.
void ownItemsUnderNotch(Checks& c, const Subjects& s) {
    const NotchGap gap{763, 948, 0, 44};
    const std::vector<PlacedItem> censusA = {own("Orvelline divider", 936, 10), own("Orvelline", 1020, 24)};
    const std::vector<PlacedItem> censusB = {own("Orvelline divider", 960, 10), own("Orvelline", 1020, 24)};
    const std::vector<PlacedItem> censusC = {
        PlacedItem("com.example.other", "Other", "Other item", "", 800, 20, 0, false, true)};
    c.check("the divider at its measured x 936 reads as in the gap", s.anyOwnItemInNotch(censusA, gap));
    c.check("negative control: the same cluster clear of the gap does not", !s.anyOwnItemInNotch(censusB, gap));
    c.check("negative control: a screen with no notch can never report a stuck item",
            !s.anyOwnItemInNotch(censusA, std::nullopt));
    c.check("negative control: another app's item in the gap is not our repair to make",
            !s.anyOwnItemInNotch(censusC, gap));
}

// Collapse spiral.
void collapseSpiral(Checks& c, const Subjects& s) {
    c.check("spiral: collapsed with our own visible-side items evicted fires", s.isCollapseSpiral(true, 2));
    c.check("negative control: a HEALTHY collapse (nothing of ours evicted) never fires", !s.isCollapseSpiral(true, 0));
    c.check("negative control: an eviction on an EXPANDED bar is not a spiral", !s.isCollapseSpiral(false, 2));
    c.check("collapse.spiral is in the stats vocabulary (a closed set drops unknown ids silently)",
            s.statsKnows("collapse.spiral"));
}

// Off-bar repair owed.
void offBarRepair(Checks& c, const Subjects& s) {
    c.check("decoy: hidden-by-collapse (bar height, deep-left, collapsed) owes NO repair",
            !s.isOffBarRepairOwed(true, -3808, true));
    c.check("corner-parked owes a repair whatever the collapse state",
            s.isOffBarRepairOwed(false, 798, true) && s.isOffBarRepairOwed(false, 798, false));
    c.check("the 2026-08-08 Combined eviction (deep-left on an EXPANDED bar) still fires",
            s.isOffBarRepairOwed(true, -4031, false));
    c.check("negative control: an ordinarily-placed item owes nothing", !s.isOffBarRepairOwed(true, 1287, true));
}

// Notch geometry.
void notchGeometry(Checks& c, const Subjects& s) {
    const NotchGap gap{763, 948, 0, 44};
    struct Row {
        double x, width;
        bool inside;
        const char* label;
    };
    const Row rows[] = {
        {777, 14, true, "an item wholly inside the gap is in the notch (the divider at 777, width 14)"},
        {1447, 176, false, "negative control: an item right of the gap is fine (the Combined item at 1447)"},
        {702, 24, false, "negative control: an item left of the gap is fine"},
        {895, 60, false, "negative control: an item straddling the right edge is NOT moved"},
        {751, 26, false, "negative control: an item straddling the left edge is NOT moved"},
        {800, 0, false, "negative control: a zero-width frame is never called stuck"},
    };
    for (const auto& r : rows) c.check(r.label, s.inNotch(r.x, r.width, 0, gap) == r.inside);
}

// Docked: a notched built-in display below an external one.
void docked(Checks& c, const Subjects& s) {
    const NotchGap gap{876, 1061, 1080, 1124};
    c.check("docked: an own item on the BUILT-IN bar inside the gap is still in the notch",
            s.anyOwnItemInNotch({own("Orvelline", 900, 24, 1082)}, gap));
    c.check("docked: an own item on the EXTERNAL display's bar at the same x is NOT in the notch",
            !s.anyOwnItemInNotch({own("Orvelline", 900, 24, 2)}, gap));
    c.check("docked: the measured 6:48pm pair on the DELL bar reports no notch at all",
            !s.anyOwnItemInNotch({own("Orvelline", 900, 24, 2), own("Orvelline hide toggle", 1040, 24, 2)}, gap));
    c.check("docked: an item BELOW the notched screen's bar strip (its Dock, y 2000) is not stuck",
            !s.anyOwnItemInNotch({own("Orvelline", 900, 24, 2000)}, gap));
}

// Seat shift.
void seatShift(Checks& c, const Subjects& s) {
    c.check("the shift moves the seat toward the right (973 seat, 726 target -> 247)", s.notchShift(973, 726) == 247.0);
    c.check("negative control: an unbracketed target refuses instead of guessing", !s.notchShift(973, std::nullopt));
    c.check("negative control: a target already right of the seat is not a repair", !s.notchShift(700, 900));
    const double seats[] = {921, 945, 973};
    const double target = 726;
    const auto L = s.notchShift(973, target);
    const auto M = s.notchShift(921, target);
    const bool defined = L.has_value() && M.has_value();
    c.check("aiming the leftmost item shifts FURTHER than aiming the rightmost would", defined && *M < *L);
    c.check("every stuck seat clears the target once the leftmost one does",
            defined && std::all_of(std::begin(seats), std::end(seats), [&](double seat) { return seat - *L <= target; }));
    c.check("negative control: aiming the rightmost leaves at least one seat short of the target",
            defined && *std::max_element(std::begin(seats), std::end(seats)) - *M > target);
    c.check("cluster.notched is in the stats vocabulary", s.statsKnows("cluster.notched"));
}

// Welded divider pairs.
void weldedPairs(Checks& c, const Subjects& s) {
    using Set = std::set<std::string>;
    const std::string sep = OwnItems::separatorName, toggle = OwnItems::toggleName, marker2 = OwnItems::marker2Name,
                      sep2 = OwnItems::separator2Name, logo = OwnItems::logoName;
    c.check("a stuck SPACER drags its marker into the repair", s.withPartners({sep}) == Set{sep, toggle});
    c.check("a stuck MARKER drags its spacer in too (the measured direction)", s.withPartners({toggle}) == Set{sep, toggle});
    c.check("the always-hidden pair behaves the same way", s.withPartners({marker2}) == Set{sep2, marker2});
    c.check("negative control: an unpaired name brings nothing along", s.withPartners({logo}) == Set{logo});
    c.check("negative control: an empty set stays empty, so a healthy bar expands to no repair",
            s.withPartners({}).empty());
    c.check("negative control: the two pairs never bleed into each other", s.withPartners({toggle}).count(marker2) == 0);
}

// Landing band after a notch move.
void landingBand(Checks& c, const Subjects& s) {
    c.check("a landing inside the band is accepted (970 against a 962 target)", s.notchLandingIsGood(970, 962, {}));
    c.check("negative control: the MEASURED overshoot is rejected (landed 1384, aimed 962)",
            !s.notchLandingIsGood(1384, 962, {}));
    c.check("negative control: an undershoot back into the notch is rejected (landed 800)",
            !s.notchLandingIsGood(800, 962, {}));
    c.check("negative control: the tolerance is a band, not a pass-everything (1083 is out by 1)",
            !s.notchLandingIsGood(1083, 962, 120));
}

// Readouts carried along with the logo.
void carriedReadouts(Checks& c, const Subjects& s) {
    std::map<std::string, double> moved;
    for (const auto& m : s.carriedReadouts(221, 896,
                                           {{"orvelline.clock", 325},
                                            {"orvelline.battery", 583},
                                            {"orvelline.weather", 808},
                                            {"orvelline.metrics", 1200}},
                                           20))
        moved[m.name] = m.to;
    const bool all = moved.count("orvelline.clock") && moved.count("orvelline.battery") && moved.count("orvelline.weather");
    c.check("readouts the button would pass ride along and stay right of it (all below 221)",
            all && moved["orvelline.clock"] < 221 && moved["orvelline.battery"] < 221 && moved["orvelline.weather"] < 221);
    c.check("the carried readouts keep their left-to-right order (weather, battery, clock)",
            all && moved["orvelline.weather"] > moved["orvelline.battery"] &&
                moved["orvelline.battery"] > moved["orvelline.clock"]);
    c.check("negative control: a readout behind the divider is never pulled onto the stage",
            moved.count("orvelline.metrics") == 0);
    c.check("negative control: a readout already right of the new button keeps its seat",
            s.carriedReadouts(600, 896, {{"orvelline.clock", 88}}, 20).empty());
}

// Each seat name shifts once.
void uniqueSeats(Checks& c, const Subjects& s) {
    const std::vector<std::string> in = {OwnItems::logoName, OwnItems::logoName, OwnItems::separatorName,
                                         OwnItems::logoName};
    c.check("each seat name shifts once, however many copies the census holds",
            s.uniqueSeatNames(in) == std::vector<std::string>{OwnItems::logoName, OwnItems::separatorName});
}

// The support folder takes a file; the probe never stays behind.
void supportFolder(Checks& c, const Subjects& s) {
    const std::string dir = s.supportDir();
    const std::string probe = dir + "/.selftest-probe";
    struct Remove {
        std::string path;
        ~Remove() { platform::fs::removeFile(path); } // a failed removal is ignored
    } remove{probe};
    const bool written = static_cast<bool>(platform::fs::writeAtomic(probe, "ok"));
    c.check("support dir writable (" + dir + ")", written);
}

// The statistics round trip, in a scratch folder of its own.
void statistics(Checks& c, const Subjects& s) {
    // mkdtemp: a fresh folder nobody else can have prepared.
    std::string scratch = platform::fs::tempDir() + "orvelline-selftest-XXXXXX";
    const bool made = ::mkdtemp(scratch.data()) != nullptr;
    struct RemoveTree {
        std::string path;
        bool armed;
        ~RemoveTree() {
            if (armed) platform::fs::removeTree(path); // a failure is ignored
        }
    } remove{scratch, made};
    if (!made) {
        // Never fall back to the real statistics file.
        c.check("analytics write roundtrip", false);
        c.check("negative control: unknown id rejected", false);
        c.check("positive control: known id present", false);
        return;
    }
    Stats::setHome(scratch);
    Stats::record("app.launch", platform::Clock::wall());
    Stats::flushNow();
    c.check("analytics write roundtrip", platform::fs::isRegularFile(Stats::path()));
    Stats::record("bogus.feature.not.in.vocabulary", platform::Clock::wall());
    Stats::flushNow();
    const std::string text = platform::fs::readFile(Stats::path()).value_or("");
    c.check("negative control: unknown id rejected", text.find("bogus.feature") == std::string::npos);
    c.check("positive control: known id present", text.find("app.launch") != std::string::npos);
}

} // namespace

Subjects Subjects::defaults() {
    Subjects s;
    s.placementVerdict = OwnItems::placementVerdict;
    s.anyOwnItemInNotch = OwnItems::anyOwnItemInNotch;
    s.isCollapseSpiral = OwnItems::isCollapseSpiral;
    s.isOffBarRepairOwed = OwnItems::isOffBarRepairOwed;
    s.inNotch = OwnItems::inNotch;
    s.notchShift = OwnItems::notchShift;
    s.withPartners = OwnItems::withPartners;
    s.notchLandingIsGood = [](double aimedX, double target, std::optional<double> tolerance) {
        return tolerance ? OwnItems::notchLandingIsGood(aimedX, target, *tolerance)
                         : OwnItems::notchLandingIsGood(aimedX, target);
    };
    s.carriedReadouts = OwnItems::carriedReadouts;
    s.uniqueSeatNames = OwnItems::uniqueSeatNames;
    s.statsKnows = [](const std::string& id) { return Stats::known().count(id) > 0; };
    s.mark = orvellineMark;
    s.supportDir = [] { return SUPPORT_DIR; };
    s.markCentreDelta = [] { return BatteryLook::markCentreDelta(false); };
    s.markCentreSplit = [] { return BatteryLook::markCentreSplit(); };
    return s;
}

const std::vector<Group>& groups() {
    static const std::vector<Group> table = {
        {"clock handoff", clockHandoff},
        {"stall watch", stallWatch},
        {"focus gate", focusGate},
        {"logo mark", logoMark},
        {"mark centring", markCentring},
        {"placement verdicts", placementVerdicts},
        {"own items under the notch", ownItemsUnderNotch},
        {"collapse spiral", collapseSpiral},
        {"off-bar repair", offBarRepair},
        {"notch geometry", notchGeometry},
        {"docked", docked},
        {"seat shift", seatShift},
        {"welded pairs", weldedPairs},
        {"landing band", landingBand},
        {"carried readouts", carriedReadouts},
        {"unique seat names", uniqueSeats},
        {"support folder", supportFolder},
        {"statistics", statistics},
    };
    return table;
}

int run(const Subjects& subjects, Checks& checks) {
    for (const auto& g : groups()) g.run(checks, subjects);
    return checks.summary();
}

int selftest() {
    Checks checks;
    const int code = run(Subjects::defaults(), checks);
    std::fflush(stdout);
    return code;
}

} // namespace SelfTest
} // namespace orv
