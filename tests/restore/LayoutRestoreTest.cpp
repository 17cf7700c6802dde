// The restore pass: its sentence, its verdict for the asker, the rescue's
// judgement, the pass on the simulated Mac (stranded and parked items, the
// idle gate, turn-aways) and the arming of automatic passes in virtual time.
#include <gtest/gtest.h>

#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/restore/Arrangement.hpp"
#include "Orvelline/restore/LayoutRestore.hpp"
#include "Orvelline/restore/PlanReturn.hpp"
#include "Orvelline/restore/RestoreReading.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/curtain/LogoLook.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "platform/events/Events.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/support/Patience.hpp"
#include "tests/support/TestEnv.hpp"
#include "tests/restore/RestoreTestSupport.hpp"

using namespace orv;
using LayoutRestore::Outcome;

namespace {

// ---- the sentence ------------------------------------------------------------

const std::string kClean = "No icons are stranded: every third-party icon is laid out on the bar.";
const std::string kNoGrant =
    "NOT MEASURED: Accessibility is not granted, so the bar cannot be read. Nothing was changed.";

struct SentenceCase {
    const char* what;
    std::function<void(Outcome&)> make;
    std::string expected;
};

Outcome outcomeWith(const std::function<void(Outcome&)>& make) {
    Outcome o;
    o.onMacOS27 = false;
    make(o);
    return o;
}

TEST(LayoutRestoreSentence, WordForWord) {
    const std::vector<SentenceCase> cases = {
        {"a fresh outcome", [](Outcome&) {}, kClean},
        {"no grant wins over everything",
         [](Outcome& o) {
             o.measured = false;
             o.barUnreadable = true;
             o.orderFixed = {"A"};
         },
         kNoGrant},
        {"an unreadable bar wins over all but the grant",
         [](Outcome& o) {
             o.barUnreadable = true;
             o.strandedBefore = o.rescued = {"A"};
         },
         "NOT MEASURED: the census came back with items but not one of them on any menu bar, which is a failed "
         "reading rather than an empty bar. Nothing was dragged. This clears on its own once the bar settles; it is "
         "usually a relaunch or a display change caught mid-relayout."},
        {"a turned-away pass is not blamed on the grant",
         [](Outcome& o) {
             o.turnedAway = true;
             o.measured = false;
         },
         "NOT MEASURED: another layout pass was moving icons, so this restore did not run. Nothing was changed."},
        {"one rescued icon",
         [](Outcome& o) { o.strandedBefore = o.rescued = {"Claude"}; },
         "Rescued 1 stranded icon (Claude)."},
        {"two rescued icons",
         [](Outcome& o) { o.strandedBefore = o.rescued = {"Claude", "Drovik"}; },
         "Rescued 2 stranded icons (Claude, Drovik)."},
        {"nothing stranded: the stranded rows stay out, the clean line comes in",
         [](Outcome& o) {
             o.stillStranded = {"X"};
             o.controlCenterRestarted = true;
             o.dragsSkippedNotIdle = true;
         },
         kClean},
        {"a wait for idle changes the order line's ending",
         [](Outcome& o) {
             o.orderStillWrong = {"A", "B"};
             o.dragsSkippedNotIdle = true;
         },
         "A, B still sit left of the Orvelline curtain icon (the move waits until the Mac is idle). " + kClean},
        {"one futile icon, then two",
         [](Outcome& o) { o.dragsSkippedProvenFutile = {"A"}; },
         "Left A where it is: dragging them was already measured not to move them, and a second attempt would only "
         "take your pointer for nothing. " +
             kClean},
        {"two futile icons",
         [](Outcome& o) { o.dragsSkippedProvenFutile = {"A", "B"}; },
         "Left A, B where they are: dragging them was already measured not to move them, and a second attempt would "
         "only take your pointer for nothing. " +
             kClean},
        {"one intruder",
         [](Outcome& o) { o.intruders = {"A"}; },
         kClean + " 1 icon sits between the curtain and the Orvelline button (A); the button is meant to be the last "
                  "thing in the main stage."},
        {"two intruders",
         [](Outcome& o) { o.intruders = {"A", "B"}; },
         kClean + " 2 icons sit between the curtain and the Orvelline button (A, B); the button is meant to be the "
                  "last thing in the main stage."},
        {"the parts in their order",
         [](Outcome& o) {
             o.stageReclosed = true;
             o.plannedReturned = {"P"};
             o.plannedStillHidden = {"Q", "R"};
             o.orderFixed = {"F"};
             o.strandedBefore = {"S", "T"};
             o.rescued = {"S"};
             o.stillStranded = {"T"};
             o.controlCenterRestarted = true;
             o.dragsSkippedNotIdle = true;
         },
         "Closed the second stage back to your default. Moved P back onto the main stage, where your arrangement puts "
         "it. Tried to move Q, R back onto the main stage and the bar says they did not move. Moved F back to the "
         "right of the Orvelline curtain icon, so the main stage ends with Orvelline again. Rescued 1 stranded icon "
         "(S). Restarted Control Center so its items re-read their places. Lost by macOS at login: T. This is a "
         "macOS 26 bug: the system failed to hand this icon to the menu bar when the app started. Quitting and "
         "reopening an app sometimes re-seats its icon; a restart (or logging out and in) resets it reliably. "
         "Orvelline checks the bar at every login and keeps your saved layout ready. The on-bar rescue was "
         "postponed: you were using the Mac, and Orvelline never moves the pointer while you are. It retries when "
         "the machine is idle."},
        {"on macOS 27 two icons off the bar",
         [](Outcome& o) {
             o.onMacOS27 = true;
             o.strandedBefore = o.stillStranded = {"A", "B"};
         },
         "Not on the menu bar right now: A, B. Orvelline is not hiding them; macOS 27 has not placed these icons on "
         "the bar."},
        {"a rescue that could not be read back claims nothing",
         [](Outcome& o) {
             o.strandedBefore = o.stillStranded = {"A"};
             o.rescueNotMeasured = true;
         },
         "NOT MEASURED: the bar could not be read after the rescue, so A is not claimed rescued."},
        {"an icon the front app's menus leave no room for is named as such, not as lost",
         [](Outcome& o) { o.besideMenus = {"A"}; },
         kClean + " Not shown for lack of room: A. It is still on the menu bar, but macOS leaves out the icons that "
                  "do not fit beside the front app's menus; it comes back when there is room."},
        {"two such icons beside a lost one",
         [](Outcome& o) {
             o.strandedBefore = o.stillStranded = {"T"};
             o.besideMenus = {"A", "B"};
         },
         "Lost by macOS at login: T. This is a macOS 26 bug: the system failed to hand this icon to the menu bar "
         "when the app started. Quitting and reopening an app sometimes re-seats its icon; a restart (or logging out "
         "and in) resets it reliably. Orvelline checks the bar at every login and keeps your saved layout ready. Not "
         "shown for lack of room: A, B. They are still on the menu bar, but macOS leaves out the icons that do not "
         "fit beside the front app's menus; they come back when there is room."},
        {"order drags with no button to read them against",
         [](Outcome& o) { o.orderNotMeasured = {"F"}; },
         "NOT MEASURED: the Orvelline button was not on the bar after moving F, so whether it now sits right of the "
         "curtain could not be read. " +
             kClean},
    };
    for (const auto& c : cases) EXPECT_EQ(LayoutRestore::sentence(outcomeWith(c.make)), c.expected) << c.what;
}

TEST(LayoutRestoreSentence, FilesGetCutLabelsTheAskerTheWholeOnes) {
    const std::string longLabel(70, 'w');
    Outcome o;
    o.onMacOS27 = false;
    o.strandedBefore = o.rescued = {longLabel};
    EXPECT_NE(LayoutRestore::sentence(o).find(longLabel), std::string::npos);
    const auto logged = LayoutRestore::loggedSentence(o);
    EXPECT_EQ(logged.find(longLabel), std::string::npos);
    EXPECT_NE(logged.find(PlanReturn::logged(longLabel)), std::string::npos);
}

TEST(LayoutRestoreVerdict, LandedOnlyWhenEverythingWasReadAndTook) {
    const std::vector<std::pair<const char*, std::function<void(Outcome&)>>> notLanded = {
        {"turned away", [](Outcome& o) { o.turnedAway = true; }},
        {"no grant", [](Outcome& o) { o.measured = false; }},
        {"unreadable bar", [](Outcome& o) { o.barUnreadable = true; }},
        {"still stranded", [](Outcome& o) { o.stillStranded = {"A"}; }},
        {"order drag did not take", [](Outcome& o) { o.orderStillWrong = {"A"}; }},
        {"order not read back", [](Outcome& o) { o.orderNotMeasured = {"A"}; }},
        {"planned icon did not move", [](Outcome& o) { o.plannedStillHidden = {"A"}; }},
        {"rescue not read back", [](Outcome& o) { o.rescueNotMeasured = true; }},
    };
    for (const auto& [what, make] : notLanded) EXPECT_FALSE(LayoutRestore::landed(outcomeWith(make))) << what;
    EXPECT_TRUE(LayoutRestore::landed(outcomeWith([](Outcome& o) {
        o.strandedBefore = o.rescued = {"A"};
        o.plannedNoRoom = {"B"};
        o.intruders = {"C"};
        o.besideMenus = {"D"};
    })));
}

TEST(LayoutRestoreArmingRules, DriftArmsAtMostThreeAnHourTenMinutesApart) {
    const double now = 100'000;
    const std::vector<std::pair<std::vector<double>, bool>> cases = {
        {{}, true},
        {{now - 599}, false},
        {{now - 600}, true},
        {{now - 1400, now - 700}, true},
        {{now - 3000, now - 2000, now - 1000}, false},
        {{now - 3600, now - 5000, now - 2000, now - 1000}, true},
        {{now - 3599, now - 2000, now - 1000}, false},
    };
    for (const auto& [previous, allowed] : cases)
        EXPECT_EQ(LayoutRestore::driftArmAllowed(previous, now), allowed) << previous.size() << " arms before";
}

// ---- on the simulated Mac --------------------------------------------------

class LayoutRestorePass : public orvtest::PositionsTest {
protected:
    void SetUp() override {
        PositionsTest::SetUp();
        LayoutRestore::resetForTests();
        platform::events::clearPostLog();
    }
    void TearDown() override {
        LayoutRestore::resetForTests();
        PositionsTest::TearDown();
    }

    // Runs the passes to their end in virtual time. Each reading of the bar
    // is walked off the main thread in real time, so the clock moves on in
    // small steps and every walk lands before the next: on a busy machine a
    // walk may take longer than the whole advance would.
    static std::vector<Outcome> runPasses(std::initializer_list<bool> asked, double seconds = 120) {
        auto out = std::make_shared<std::vector<Outcome>>();
        for (bool a : asked) LayoutRestore::restore(a, [out](const Outcome& o) { out->push_back(o); });
        constexpr double step = 0.25;
        for (double moved = 0; moved < seconds; moved += step) {
            landWalks();
            platform::Clock::advance(std::min(step, seconds - moved));
        }
        landWalks();
        return *out;
    }
    static void beIdle() { platform::Clock::advance(ItemDrag::idleFloor + 10); }
    // Moves the clock on in small steps, each armed check's reading of the
    // bar landing before the next: the readings run on real threads.
    static void advanceLanding(double seconds) {
        constexpr double step = 1;
        for (double moved = 0; moved < seconds; moved += step) {
            landWalks();
            platform::Clock::advance(std::min(step, seconds - moved));
        }
        landWalks();
    }
    static void personTypes() {
        for (bool down : {true, false})
            platform::events::personEvent(platform::events::Event::keyboard(nullptr, 49, down));
    }
    static std::vector<std::string> strandedBundles(bool onBar) {
        std::vector<std::string> out;
        for (const auto& r : StrandedItems::live())
            if (r.onBar == onBar) out.push_back(r.bundle);
        return out;
    }
    static std::optional<double> barX(const std::string& bundle) {
        const auto pid = pidOf(bundle);
        for (const auto& i : server().bar().items)
            if (pid && i.pid == *pid) return i.axFrame.minX();
        return std::nullopt;
    }
    static bool contains(const std::vector<std::string>& list, const std::string& s) {
        return std::find(list.begin(), list.end(), s) != list.end();
    }
    std::string labelOf(const std::string& bundle) {
        for (const auto& r : StrandedItems::live())
            if (r.bundle == bundle) return r.label;
        return {};
    }
    // Command-drags the app started (a person's own input is not one).
    static int liftedDrags() {
        int n = 0;
        for (const auto& r : platform::events::postLog()) n += r.lifted;
        return n;
    }
    static std::string bundleNamed(const std::string& name) {
        for (const auto& a : server().runningApps())
            if (a.name == name && a.bundleId) return *a.bundleId;
        return {};
    }
    static int count(const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
    // The crowded bar with its overflow frozen at the left edge.
    static void strandTheOverflow() {
        ASSERT_TRUE(server().applyPreset("crowded"));
        ASSERT_EQ(server().setKnob("strandOverflow", "on"), "");
        ASSERT_FALSE(strandedBundles(true).empty());
    }
};

TEST_F(LayoutRestorePass, WithoutTheGrantNothingIsTouched) {
    revokeAccessibility();
    const auto seats = server().bar().items.size();
    const auto out = runPasses({false});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0].measured);
    EXPECT_FALSE(out[0].turnedAway);
    EXPECT_EQ(out[0].summary, kNoGrant);
    EXPECT_FALSE(LayoutRestore::running);
    EXPECT_EQ(server().bar().items.size(), seats);
    EXPECT_EQ(liftedDrags(), 0);
}

// A pass the app started by itself (launch, display change, drift) rebuilds
// the own items behind the closed curtain and never opens it; a pass the
// person asked for opens it for the rebuild and closes it again.
TEST_F(LayoutRestorePass, OnlyAPassThePersonAskedForOpensTheCurtain) {
    int rebuilds = 0;
    std::vector<bool> applied;
    struct Unhook {
        ~Unhook() {
            SettingsBridge::rebuildOwnItems = nullptr;
            SettingsBridge::syncHide = nullptr;
        }
    } unhook;
    SettingsBridge::rebuildOwnItems = [&] { ++rebuilds; };
    SettingsBridge::syncHide = [&] { applied.push_back(CurtainState::collapsed()); };
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "asked for" : "by itself");
        rebuilds = 0;
        applied.clear();
        CurtainState::setCollapsed(true);
        personTypes(); // no idle-time drags of other apps' items in either pass
        const auto changes = CurtainState::changeCount();
        const auto out = runPasses({asked});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_TRUE(out[0].ownRebuilt);
        EXPECT_EQ(rebuilds, 1);
        EXPECT_TRUE(CurtainState::collapsed());
        if (asked) {
            ASSERT_GE(applied.size(), 2u);
            EXPECT_FALSE(applied.front()) << "opened for the rebuild";
            EXPECT_TRUE(applied.back()) << "and closed after";
        } else {
            EXPECT_TRUE(applied.empty()) << "the curtain moved for a pass nobody asked for";
            EXPECT_EQ(CurtainState::changeCount(), changes);
            EXPECT_NE(eventLogText().find("the curtain stays closed"), std::string::npos);
        }
    }
}

TEST_F(LayoutRestorePass, AParkedItemIsNamedNotDragged) {
    const std::string app = "com.zentrova.varnick";
    ASSERT_EQ(server().setKnob("parked", app), "");
    const std::string label = labelOf(app);
    ASSERT_FALSE(label.empty());
    beIdle();
    const auto out = runPasses({false});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(contains(out[0].strandedBefore, label));
    EXPECT_TRUE(contains(out[0].stillStranded, label));
    EXPECT_TRUE(out[0].rescued.empty());
    EXPECT_NE(out[0].summary.find("Lost by macOS at login: " + label), std::string::npos) << out[0].summary;
    EXPECT_FALSE(platform::fs::exists(ItemDrag::futileStore())) << "nothing was attempted, so nothing was learned";
    EXPECT_NE(eventLogText().find("layout.restore"), std::string::npos);
}

// An icon macOS placed in the camera housing is under the notch: not drawn,
// but neither stranded nor lost, and a pass over such a bar lands.
TEST_F(LayoutRestorePass, AnIconUnderTheNotchIsNotStranded) {
    const auto gap = OwnItems::notchGap();
    ASSERT_TRUE(gap) << "the default Mac is a laptop with its notch";
    // The app's button at the right end pushes the other apps' icons left,
    // one of them wholly into the notch.
    ASSERT_TRUE(joinAsProduct());
    SeatStore::setSeat(OwnItems::logoName, 300);
    ASSERT_TRUE(makeOwnItem(OwnItems::logoName, "Orvelline"));
    std::vector<std::string> notched;
    for (const auto& i : Census::menuBarItems())
        if (OwnItems::inNotch(i.x(), i.frame.width(), i.frame.minY(), *gap)) notched.push_back(i.label);
    ASSERT_FALSE(notched.empty());
    for (const auto& r : StrandedItems::rows(Census::menuBarItems())) {
        const bool inGap = contains(notched, r.label);
        EXPECT_EQ(r.underNotch, inGap) << r.label;
        if (inGap) {
            EXPECT_FALSE(r.onBar) << r.label;
        }
    }
    EXPECT_TRUE(StrandedItems::live().empty());
    beIdle();
    const auto out = runPasses({false});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].stillStranded.empty()) << out[0].summary;
    EXPECT_TRUE(LayoutRestore::landed(out[0])) << out[0].summary;
}

// Icons the front app's menus leave no room for are on the bar, only not
// shown: neither stranded nor lost, named for what they are, and a pass over
// such a bar lands.
TEST_F(LayoutRestorePass, IconsTheFrontAppsMenusLeaveOutAreNamedNotLost) {
    // The app's button at the right end pushes the other apps' icons left, past the menus.
    ASSERT_TRUE(joinAsProduct());
    SeatStore::setSeat(OwnItems::logoName, 300);
    ASSERT_TRUE(makeOwnItem(OwnItems::logoName, "Orvelline"));
    // Every other app's icon off the bar's left end is left out for the menus;
    // the nearest would read as stranded at the edge.
    size_t leftOut = 0, atTheEdge = 0;
    for (const auto& i : server().bar().items) {
        if (i.pid == platform::host::pid() || i.state != platform::ws::ItemState::OffScreen || !(i.axFrame.maxX() < 0))
            continue;
        ++leftOut;
        atTheEdge += i.axFrame.minX() > StrandedItems::edgeFloor;
    }
    ASSERT_GT(atTheEdge, 0u) << "the bar leaves icons out beside the menus";
    EXPECT_TRUE(StrandedItems::live().empty());
    EXPECT_EQ(StrandedItems::liveBesideMenus().size(), leftOut);
    const auto out = runPasses({false});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].strandedBefore.empty()) << out[0].summary;
    EXPECT_EQ(out[0].besideMenus.size(), leftOut) << out[0].summary;
    EXPECT_EQ(out[0].summary.find("Lost by macOS"), std::string::npos) << out[0].summary;
    EXPECT_NE(out[0].summary.find("Not shown for lack of room: "), std::string::npos) << out[0].summary;
    EXPECT_TRUE(LayoutRestore::landed(out[0])) << out[0].summary;
}

// Behind a closed curtain whose divider the front app's menus leave no room
// for, the hidden icons sit a divider's length and more past the left edge:
// they are on the bar, behind the curtain, not lost.
TEST_F(LayoutRestorePass, IconsBehindADividerTheMenusPushOffAreNotLost) {
    ASSERT_TRUE(joinAsProduct());
    OwnItems::seedPositions();
    ASSERT_TRUE(makeOwnItem(OwnItems::logoName, "Orvelline"));
    ASSERT_TRUE(makeOwnItem(OwnItems::separatorName, Curtain::dividerLabel, 10000));
    size_t beyond = 0;
    for (const auto& i : server().bar().items)
        beyond += i.pid != platform::host::pid() && i.axFrame.maxX() < -10000;
    ASSERT_GT(beyond, 0u) << "icons behind the divider lie more than its length past the edge";
    EXPECT_TRUE(StrandedItems::live().empty());
    beIdle();
    const auto out = runPasses({false});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].strandedBefore.empty()) << out[0].summary;
    EXPECT_EQ(out[0].summary.find("Lost by macOS"), std::string::npos) << out[0].summary;
}

TEST_F(LayoutRestorePass, StrandedItemsWaitForTheMacToBeIdle) {
    strandTheOverflow();
    const auto before = strandedBundles(true);
    personTypes();
    const auto out = runPasses({false});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].dragsSkippedNotIdle);
    EXPECT_TRUE(out[0].rescued.empty());
    EXPECT_EQ(out[0].stillStranded.size(), before.size());
    EXPECT_NE(out[0].summary.find("The on-bar rescue was postponed"), std::string::npos) << out[0].summary;
    EXPECT_EQ(strandedBundles(true), before) << "nothing moved";
    EXPECT_EQ(liftedDrags(), 0);
    EXPECT_FALSE(LayoutRestore::landed(out[0]));
}

TEST_F(LayoutRestorePass, AnIdleMacGetsItsStrandedItemsBackAndFutileDragsAreRemembered) {
    strandTheOverflow();
    const auto stranded = strandedBundles(true);
    const std::string saved = stranded.front();
    const std::string savedLabel = labelOf(saved);
    // Only the first has a saved place, between Dropbox (930) and NordVPN (970).
    const std::string dropbox = bundleNamed("Dropbox"), nord = bundleNamed("NordVPN");
    ASSERT_FALSE(dropbox.empty() || nord.empty());
    Arrangement({{saved, "Item-0", 960}, {dropbox, "Item-0", 930}, {nord, "Item-0", 970}}, platform::Clock::wall(),
                DisplayProfiles::currentID(), "test")
        .save();
    beIdle();
    const auto out = runPasses({false});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].rescued, std::vector<std::string>{savedLabel}) << out[0].summary;
    const auto x = barX(saved);
    ASSERT_TRUE(x);
    EXPECT_GT(*x, 2) << "read back on the bar, off the edge";
    EXPECT_NE(out[0].summary.find("Rescued 1 stranded icon (" + savedLabel + ")."), std::string::npos);
    // The rest had no place to go: dragged once, measured still stranded
    // (a helper without a bundle id among them, found again by its label).
    const auto futile = ItemDrag::loadFutile();
    for (const auto& b : stranded)
        if (b != saved) {
            EXPECT_TRUE(futile.count(b)) << b;
        }
    EXPECT_FALSE(futile.count(saved));

    // The next pass leaves the futile ones alone.
    platform::events::clearPostLog();
    beIdle();
    const auto again = runPasses({false});
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].dragsSkippedProvenFutile.size(), stranded.size() - 1) << again[0].summary;
    EXPECT_TRUE(again[0].rescued.empty() || !contains(again[0].rescued, savedLabel));
}

// Items left stranded with no saved place have nowhere to go: each is
// dragged once in a pass, never again in the same pass, and reported still
// stranded; the pass ends.
TEST_F(LayoutRestorePass, AStrandedItemWithNowhereToGoIsDraggedOncePerPass) {
    strandTheOverflow();
    const auto stranded = strandedBundles(true);
    ASSERT_FALSE(stranded.empty());
    std::vector<std::string> labels;
    for (const auto& r : StrandedItems::live())
        if (r.onBar) labels.push_back(r.label);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        platform::events::clearPostLog();
        const auto out = runPasses({true}); // asked: the futility memory is forgotten first
        ASSERT_EQ(out.size(), 1u) << "the pass ended";
        EXPECT_FALSE(LayoutRestore::running);
        EXPECT_TRUE(out[0].rescued.empty()) << out[0].summary;
        for (const auto& label : labels) EXPECT_TRUE(contains(out[0].stillStranded, label)) << label;
        EXPECT_EQ(liftedDrags(), int(stranded.size())) << "one drag per stranded item";
        EXPECT_EQ(strandedBundles(true), stranded);
        for (const auto& b : stranded) EXPECT_TRUE(ItemDrag::loadFutile().count(b)) << b;
    }
}

// A drag whose fast route never answers does not keep the pass running: it
// ends, and claims nothing rescued.
TEST_F(LayoutRestorePass, APassWhoseDragNeverAnswersStillEnds) {
    strandTheOverflow();
    const auto stranded = strandedBundles(true);
    ASSERT_FALSE(stranded.empty());
    const std::string dropbox = bundleNamed("Dropbox"), nord = bundleNamed("NordVPN");
    ASSERT_FALSE(dropbox.empty() || nord.empty());
    // A saved place on the bar: the drag takes the fast route first.
    Arrangement({{stranded.front(), "Item-0", 960}, {dropbox, "Item-0", 930}, {nord, "Item-0", 970}},
                platform::Clock::wall(), DisplayProfiles::currentID(), "test")
        .save();
    auto held = std::make_shared<std::vector<std::function<void()>>>();
    ItemDrag::fastRouteExecutor = [held](std::function<void()> job) { held->push_back(std::move(job)); };
    const auto out = runPasses({true}, 600);
    ItemDrag::fastRouteExecutor = nullptr;
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(LayoutRestore::running);
    EXPECT_FALSE(held->empty());
    EXPECT_FALSE(contains(out[0].rescued, labelOf(stranded.front()))) << out[0].summary;
    EXPECT_TRUE(contains(out[0].stillStranded, labelOf(stranded.front()))) << out[0].summary;
}

TEST_F(LayoutRestorePass, TheRescueClaimsOnlyWhatItReadBack) {
    const std::vector<StrandRow> rows = {{"com.a", "A", 2, false, true}, {"com.b", "B", 1, false, true}};
    auto fresh = [] {
        Outcome o;
        o.stillStranded = {"Parked"}; // put there by the pass before the rescue
        o.rescued = {"stale"};
        return o;
    };
    // No reading after the drags (no grant, refused, truncated or empty):
    // nothing is rescued and the futility memory learns nothing.
    Outcome unread = fresh();
    LayoutRestore::judgeRescue(rows, {"com.a", "com.b"}, std::nullopt, unread);
    EXPECT_TRUE(unread.rescued.empty());
    EXPECT_EQ(unread.stillStranded, (std::vector<std::string>{"Parked", "A", "B"}));
    EXPECT_TRUE(unread.rescueNotMeasured);
    EXPECT_FALSE(platform::fs::exists(ItemDrag::futileStore()));
    EXPECT_TRUE(ItemDrag::dragProvenFutile().empty());

    // A reading: rescued replaced, still stranded appended, the futile remembered.
    Outcome read = fresh();
    LayoutRestore::judgeRescue(rows, {"com.a", "com.b"}, std::set<std::string>{"com.b"}, read);
    EXPECT_EQ(read.rescued, std::vector<std::string>{"A"});
    EXPECT_EQ(read.stillStranded, (std::vector<std::string>{"Parked", "B"}));
    EXPECT_FALSE(read.rescueNotMeasured);
    EXPECT_EQ(ItemDrag::loadFutile(), std::set<std::string>{"com.b"});
}

TEST_F(LayoutRestorePass, ASecondPassIsTurnedAwayAndThePersonsRunsNext) {
    const auto out = runPasses({false, true});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].turnedAway);
    EXPECT_FALSE(out[0].measured);
    EXPECT_EQ(out[0].summary, "A layout restore is already running; yours runs the moment it ends.");
    EXPECT_FALSE(out[1].turnedAway);
    EXPECT_TRUE(LayoutRestore::landed(out[1])) << out[1].summary;
    EXPECT_FALSE(LayoutRestore::pendingUserRestore);
    EXPECT_FALSE(LayoutRestore::running);
    // Two passes reported (the first and the person's), one turn-away.
    const auto log = eventLogText();
    EXPECT_EQ(count(log, kClean), 2) << log;
    EXPECT_EQ(count(log, "yours runs the moment it ends"), 1);

    const auto unasked = runPasses({false, false});
    ASSERT_EQ(unasked.size(), 2u);
    EXPECT_EQ(unasked[0].summary, "A layout restore is already running; this one was not started.");
    EXPECT_FALSE(LayoutRestore::pendingUserRestore);
}

TEST_F(LayoutRestorePass, LayoutSyncBusyHoldsThePersonsPassUntilItEnds) {
    auto busy = std::make_shared<bool>(true);
    LayoutRestore::syncPassInFlight = [busy] { return *busy; };
    int realized = 0;
    LayoutRestore::syncArmRealize = [&] { ++realized; };
    auto out = runPasses({false, true}, 4);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].summary, "Orvelline is moving icons for the account's layout; this one was not started.");
    EXPECT_EQ(out[1].summary, "Orvelline is moving icons for the account's layout; your restore runs right after.");
    EXPECT_TRUE(LayoutRestore::pendingUserRestore);
    advanceLanding(30); // retried every 5 s while sync still moves icons
    EXPECT_TRUE(LayoutRestore::pendingUserRestore);
    EXPECT_EQ(count(eventLogText(), kClean), 0);
    *busy = false;
    LayoutRestore::realizeDeferred = true; // sync wanted to realize meanwhile
    advanceLanding(60);
    // The pass's reading of the bar runs off the main thread and may land later.
    for (orvtest::Patience patience; patience.left() && count(eventLogText(), kClean) == 0;) {
        orvtest::settleOffMainWork();
        platform::Clock::advance(0.01);
    }
    EXPECT_FALSE(LayoutRestore::pendingUserRestore);
    EXPECT_EQ(count(eventLogText(), kClean), 1);
    EXPECT_EQ(realized, 1) << "the pass's end arms the deferred realize";
    EXPECT_FALSE(LayoutRestore::realizeDeferred);
}

TEST_F(LayoutRestorePass, TheVerbAnswersEachRequestOnceAndASecondAtOnce) {
    LayoutRestoreVerb::arm();
    LayoutRestoreVerb::arm();
    const auto name = RemoteVerb::nameFor(RemoteVerb::restoreLayoutSuffix);
    ASSERT_TRUE(RemoteVerb::hasHandler(name));
    struct Answer {
        std::string summary;
        bool landed;
        std::optional<bool> attempted;
    };
    auto answers = std::make_shared<std::vector<Answer>>();
    auto reply = [answers](const std::string& s, bool l, std::optional<bool> a) { answers->push_back({s, l, a}); };
    RemoteVerb::handlerFor(name)(platform::Notification{}, reply);
    RemoteVerb::handlerFor(name)(platform::Notification{}, reply);
    advanceLanding(120);
    // The second pass's reading of the bar runs off the main thread and may land later.
    for (orvtest::Patience patience; patience.left() && answers->size() < 2;) {
        orvtest::settleOffMainWork();
        platform::Clock::advance(0.01);
    }
    ASSERT_EQ(answers->size(), 2u);
    EXPECT_EQ((*answers)[0].attempted, false);
    EXPECT_FALSE((*answers)[0].landed);
    EXPECT_EQ((*answers)[0].summary, "A layout restore is already running; this one was not started.");
    EXPECT_EQ((*answers)[1].attempted, true);
    EXPECT_TRUE((*answers)[1].landed) << (*answers)[1].summary;
    EXPECT_FALSE(LayoutRestore::pendingUserRestore) << "a remote request is never the person's";
    LayoutRestoreVerb::resetForTests();
    RemoteVerb::resetForTests();
}

// ---- arming --------------------------------------------------------------------

TEST_F(LayoutRestorePass, ANewerSetupChangeEndsTheOlderChain) {
    LayoutRestore::armAfterSetupChange();
    platform::Clock::advance(10);
    LayoutRestore::armAfterSetupChange();
    EXPECT_EQ(LayoutRestore::passGeneration, 2);
    platform::Clock::advance(15); // the first chain's tick came due and did nothing
    const std::string nothing = "nothing to do: no stranded icons, no order fixes, nothing planned back";
    EXPECT_EQ(count(eventLogText(), nothing), 0);
    platform::Clock::advance(10);
    EXPECT_EQ(count(eventLogText(), nothing), 1);
    EXPECT_EQ(count(eventLogText(), "armed after a display change"), 2);
}

TEST_F(LayoutRestorePass, AnArmedPassWaitsForIdleThenRescues) {
    strandTheOverflow();
    personTypes();
    LayoutRestore::armAfterSetupChange();
    advanceLanding(290); // checks at 20, 80, 140, 200, 260: the person was busy
    const std::string waiting = "waiting for 300s of idle before any drag; re-checking every 60s, up to 20 times";
    EXPECT_EQ(count(eventLogText(), waiting), 1) << "the same note is written once";
    EXPECT_EQ(LayoutRestore::autoRetries, 5);
    EXPECT_EQ(count(eventLogText(), "Rescued"), 0);
    EXPECT_EQ(liftedDrags(), 0) << "no drag while the person works";
    EXPECT_FALSE(platform::fs::exists(ItemDrag::futileStore()));
    advanceLanding(120); // the check at 320 finds the Mac idle
    // Its reading of the bar runs off the main thread and may land later.
    const auto passEnded = [] {
        return eventLogText().find("layout.restore") != std::string::npos && !ItemDrag::loadFutile().empty();
    };
    for (orvtest::Patience patience; patience.left() && !passEnded();) {
        orvtest::settleOffMainWork();
        platform::Clock::advance(0.01);
    }
    EXPECT_EQ(LayoutRestore::autoRetries, 5);
    const auto log = eventLogText();
    EXPECT_NE(log.find("layout.restore"), std::string::npos);
    // The idle pass dragged: with no saved places the items stayed at the
    // edge, which the futility memory learned.
    EXPECT_FALSE(ItemDrag::loadFutile().empty());
}

// A reading with every item off the bar is a failed reading, which clears on
// its own: the armed chain reads the bar again a minute later.
TEST_F(LayoutRestorePass, AnUnreadableBarIsReadAgainLater) {
    // Every app's items parked off the bar.
    std::string everyone;
    for (const auto& a : server().runningApps())
        everyone += (everyone.empty() ? "" : ",") + a.bundleId.value_or(a.executablePath);
    ASSERT_EQ(server().setKnob("parked", everyone), "");
    beIdle();
    LayoutRestore::armAfterSetupChange();
    platform::Clock::advance(30);
    const std::string unreadable = "the census came back with items but not one of them on any menu bar";
    EXPECT_EQ(count(eventLogText(), unreadable), 1) << eventLogText();
    EXPECT_EQ(count(eventLogText(), "the bar could not be read (nothing on any bar); retrying in 60s"), 1);
    ASSERT_EQ(server().setKnob("parked", ""), "");
    platform::Clock::advance(70);
    EXPECT_EQ(count(eventLogText(), unreadable), 1);
    EXPECT_EQ(LayoutRestore::autoRetries, 1);
    EXPECT_NE(eventLogText().find("nothing to do: no stranded icons"), std::string::npos) << eventLogText();
}

TEST_F(LayoutRestorePass, AfterTwentyBusyChecksThePassRunsWithItsDragsStillGated) {
    strandTheOverflow();
    LayoutRestore::armPostBootPass(45);
    for (int i = 0; i < 30; ++i) {
        personTypes();
        platform::Clock::advance(50);
    }
    const auto log = eventLogText();
    EXPECT_EQ(count(log, "idle never came in 20 checks; restoring now, drags still idle-gated"), 1) << log;
    EXPECT_NE(log.find("The on-bar rescue was postponed"), std::string::npos);
    EXPECT_EQ(liftedDrags(), 0);
    EXPECT_EQ(LayoutRestore::autoRetries, 21);
}

TEST_F(LayoutRestorePass, AnArmedTickWithoutTheGrantNotesItAndStops) {
    revokeAccessibility();
    LayoutRestore::armPostBootPass(45);
    platform::Clock::advance(44);
    const std::string note = "skipped: NOT MEASURED, the bar census is not trusted (Accessibility)";
    EXPECT_EQ(count(eventLogText(), note), 0);
    platform::Clock::advance(600);
    EXPECT_EQ(count(eventLogText(), note), 1) << "one note, and nothing re-arms";
    EXPECT_EQ(platform::MainLoop::pendingCount(), 0u);
}

TEST_F(LayoutRestorePass, DriftArmsARateLimitedPass) {
    const double t0 = platform::Clock::wall();
    const std::vector<std::pair<double, bool>> arms = {
        {0, true}, {300, false}, {600, true}, {1200, true}, {1800, false}, {3601, true}};
    int64_t gen = 0;
    for (const auto& [at, armed] : arms) {
        EXPECT_EQ(LayoutRestore::armAfterDrift("Dropbox", t0 + at), armed) << at;
        if (armed) ++gen;
        EXPECT_EQ(LayoutRestore::passGeneration, gen) << at;
    }
    EXPECT_EQ(LayoutRestore::driftArms.size(), 3u) << "only the last hour's arms are kept";
    platform::Clock::advance(30);
    EXPECT_NE(eventLogText().find("armed after drift: Dropbox"), std::string::npos);
}

} // namespace

// ---- the app's own button, as the running app labels it ------------------------

// The logo's label tells the curtain's state ("Orvelline, 3 icons hidden"):
// the pass finds the button by its autosave name, never by what it reads.
TEST_F(LayoutRestorePass, FindsTheButtonWhateverItsLabelSays) {
    ASSERT_TRUE(joinAsProduct());
    // The divider far left, the button far right: every other app's icon sits between.
    SeatStore::setSeat(OwnItems::separatorName, 5000);
    ASSERT_TRUE(makeOwnItem(OwnItems::separatorName, CurtainState::dividerLabel, 8));
    const auto gold = LogoLook::ClosedColor::gold;
    std::optional<uint64_t> logo;
    for (const auto& look : {LogoLook::state(false, true, std::nullopt, 3, gold),
                             LogoLook::state(true, true, std::nullopt, std::nullopt, gold),
                             LogoLook::state(true, true, 3, 3, gold)}) {
        const std::string label = LogoLook::image(look).accessibilityDescription();
        SCOPED_TRACE(label);
        if (logo) {
            ASSERT_TRUE(server().removeItem(*logo).ok);
        }
        SeatStore::setSeat(OwnItems::logoName, 300);
        logo = makeOwnItem(OwnItems::logoName, label);
        ASSERT_TRUE(logo);
        const auto reading = LayoutRestore::Reading::take();
        ASSERT_TRUE(reading.buttonX());
        ASSERT_TRUE(reading.curtainX());
        EXPECT_LT(*reading.curtainX(), *reading.buttonX());
    }
    // Another app's item that reads and names itself like the button is not it.
    platform::ws::ItemRequest lookalike;
    lookalike.identifier = lookalike.autosave = OwnItems::logoName;
    lookalike.description = "Orvelline";
    const auto other = pidOf(bundleNamed("Dropbox"));
    ASSERT_TRUE(other && server().createItem(*other, lookalike));
    const auto reading = LayoutRestore::Reading::take();
    ASSERT_TRUE(reading.button());
    EXPECT_EQ(reading.bundleOf(*reading.button()), orvtest::kProductId);

    // The icons between the curtain and the button are seen and put in order;
    // where the drags do not take, the pass has not landed.
    const auto out = runPasses({true});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0].intruders.empty()) << out[0].summary;
    EXPECT_FALSE(out[0].orderStillWrong.empty() && out[0].orderFixed.empty()) << out[0].summary;
    EXPECT_FALSE(LayoutRestore::landed(out[0])) << out[0].summary;
}
