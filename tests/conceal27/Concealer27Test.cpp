// The concealer against the simulated Mac's menu-bar agent (macOS 27).
#include <chrono>
#include <thread>

#include "Orvelline/barstate/BarServices.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/foundation/AccountGate.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/usernotify/UserNotifications.hpp"
#include "tests/census/BarTestSupport.hpp"
#include "tests/census/BarTestSupport.hpp"
#include "tests/support/Patience.hpp"

using namespace orv;
using namespace orvtest;
using platform::Clock;
using K = PlanSide;
namespace ws = platform::ws;

namespace {

class Concealer : public BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        gateWas = AccountGate::isOpen;
        Concealer27::resetForTests();
        ASSERT_TRUE(server().applyPreset("macos27"));
        ASSERT_TRUE(joinAsProduct());
    }
    void TearDown() override {
        Concealer27::resetForTests(); // its hooks hold this test's locals
        AccountGate::isOpen = gateWas;
        BarTest::TearDown();
    }

    // Background hand-offs (the agent answers on a global queue) settle into
    // the main queue; the predicate says when.
    bool gateWas = false;
    template <class P> static bool until(P pred) {
        for (orvtest::Patience patience; patience.left();) {
            Clock::advance(0);
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    static ws::ItemState stateOf(const std::string& bundle) {
        auto pid = pidOf(bundle);
        const auto state = server().state();
        for (const auto& it : state->items)
            if (pid && it.pid == *pid) return server().item(it.serial)->state;
        return ws::ItemState::NotLaidOut;
    }

    static const ConcealPlan27::Rows& rows() {
        static const ConcealPlan27::Rows r{{"com.getdropbox.dropbox", K::hide},
                                           {"com.zentrova.prandel", K::alwaysHide},
                                           {"com.nordvpn.macos", K::keep},
                                           {"com.zentrova.varnick", K::keep}};
        return r;
    }

    // One apply, answered: the outcome sentence.
    static std::string applyAndWait(RevealLevel27 level, const ConcealPlan27::Rows& r, bool force = false,
                                    double advance = 0.1) {
        std::optional<std::string> got;
        Concealer27::shared().apply(level, r, force, [&](const std::string& s) { got = s; });
        Clock::advance(advance);
        until([&] { return got.has_value(); });
        return got.value_or("(no answer)");
    }
};

} // namespace

TEST_F(Concealer, NotInUseBeforeMacOS27) {
    ASSERT_TRUE(server().setOsVersion("26.1"));
    EXPECT_FALSE(Concealer27::inUse());
    std::string got;
    Concealer27::shared().apply(RevealLevel27::allHidden, rows(), false, [&](const std::string& s) { got = s; });
    EXPECT_EQ(got, "not in use on this macOS");
    EXPECT_EQ(Concealer27::shared().activations(), 0);
}

TEST_F(Concealer, ClosedCurtainConcealsRowAppsAndOpeningBringsThemBack) {
    ASSERT_TRUE(Concealer27::inUse());
    EXPECT_EQ(applyAndWait(RevealLevel27::allHidden, rows()), "2 apps concealed");
    auto& c = Concealer27::shared();
    EXPECT_EQ(c.concealed(), (ConcealPlan27::BundleSet{"com.getdropbox.dropbox", "com.zentrova.prandel"}));
    EXPECT_EQ(stateOf("com.getdropbox.dropbox"), ws::ItemState::Concealed);
    EXPECT_NE(stateOf("com.nordvpn.macos"), ws::ItemState::Concealed);
    // Drovik runs from the home folder: macOS hides it too, and the plan says so.
    EXPECT_EQ(stateOf("com.zentrova.drovik"), ws::ItemState::Concealed);

    EXPECT_EQ(applyAndWait(RevealLevel27::allHidden, rows()), "unchanged: 2 apps concealed");
    EXPECT_EQ(applyAndWait(RevealLevel27::rowOneShown, rows()), "1 apps concealed");
    EXPECT_NE(stateOf("com.getdropbox.dropbox"), ws::ItemState::Concealed);
    EXPECT_EQ(applyAndWait(RevealLevel27::allShown, rows()), "nothing concealed");
    EXPECT_NE(stateOf("com.zentrova.prandel"), ws::ItemState::Concealed);
    EXPECT_NE(stateOf("com.zentrova.drovik"), ws::ItemState::Concealed);
    EXPECT_EQ(c.activations(), 2);
    EXPECT_NE(eventLogText().find("conceal27.apply  allHidden: 2 apps concealed: com.getdropbox.dropbox, "
                                  "com.zentrova.prandel"),
              std::string::npos);
    EXPECT_NE(eventLogText().find("conceal27.clear  nothing concealed (allShown)"), std::string::npos);
}

TEST_F(Concealer, AnErrorOrASilentAgentFailsOpen) {
    ASSERT_EQ(server().setKnob("agentOutcomes", "the agent is busy,never"), "");
    EXPECT_EQ(applyAndWait(RevealLevel27::allHidden, rows()), "MenuBarAgent refused: the agent is busy");
    auto& c = Concealer27::shared();
    EXPECT_TRUE(c.concealed().empty());
    EXPECT_EQ(c.lastError(), "MenuBarAgent refused: the agent is busy");
    EXPECT_NE(stateOf("com.getdropbox.dropbox"), ws::ItemState::Concealed);

    // The next activation never answers: 3 s later every icon shows.
    std::optional<std::string> got;
    c.apply(RevealLevel27::allHidden, rows(), false, [&](const std::string& s) { got = s; });
    EXPECT_TRUE(c.inFlight());
    Clock::advance(2.9);
    EXPECT_FALSE(got);
    Clock::advance(0.2);
    ASSERT_TRUE(until([&] { return got.has_value(); }));
    EXPECT_EQ(*got, "MenuBarAgent did not answer within 3 seconds");
    EXPECT_FALSE(c.inFlight());
    EXPECT_NE(stateOf("com.getdropbox.dropbox"), ws::ItemState::Concealed);
    EXPECT_NE(eventLogText().find("conceal27.failed  MenuBarAgent did not answer within 3 seconds; every icon is shown"),
              std::string::npos);
    // With the scripted outcomes used up, the agent accepts again.
    EXPECT_EQ(applyAndWait(RevealLevel27::allHidden, rows()), "2 apps concealed");
}

TEST_F(Concealer, RequestsWhileOneIsInFlightQueueAndTheLastOneWins) {
    ASSERT_EQ(server().setKnob("agentOutcomes", "success:1"), "");
    auto& c = Concealer27::shared();
    std::vector<std::string> got;
    c.apply(RevealLevel27::allHidden, rows(), false, [&](const std::string& s) { got.push_back("1 " + s); });
    c.apply(RevealLevel27::rowOneShown, rows(), false, [&](const std::string& s) { got.push_back("2 " + s); });
    c.apply(RevealLevel27::allShown, rows(), false, [&](const std::string& s) { got.push_back("3 " + s); });
    EXPECT_EQ(got, (std::vector<std::string>{"2 queued behind the change in flight", "3 queued behind the change in flight"}));
    Clock::advance(1.1);
    ASSERT_TRUE(until([&] { return got.size() == 3; }));
    EXPECT_EQ(got[2], "1 2 apps concealed");
    // The last request, replayed forced: the curtain is fully open.
    until([&] { return c.concealed().empty(); });
    EXPECT_TRUE(c.concealed().empty());
    EXPECT_EQ(c.lastLevel(), RevealLevel27::allShown);
}

TEST_F(Concealer, AnAgentRestartEndsTheAssertionAndAForcedApplyReasserts) {
    EXPECT_EQ(applyAndWait(RevealLevel27::allHidden, rows()), "2 apps concealed");
    EXPECT_EQ(applyAndWait(RevealLevel27::allHidden, rows(), true),
              "unchanged: 2 apps concealed (the live assertion already matches)");
    ASSERT_TRUE(server().restartAgent());
    EXPECT_NE(stateOf("com.getdropbox.dropbox"), ws::ItemState::Concealed);
    EXPECT_EQ(applyAndWait(RevealLevel27::allHidden, rows(), true), "2 apps concealed");
    EXPECT_EQ(stateOf("com.getdropbox.dropbox"), ws::ItemState::Concealed);
    EXPECT_EQ(Concealer27::shared().activations(), 2);
}

TEST_F(Concealer, AppsLaunchedOrQuitWhileConcealedFollowThroughTheHooks) {
    auto& c = Concealer27::shared();
    int forced = 0, changed = 0;
    c.reapply = [&] { ++forced; };
    c.reapplyIfChanged = [&] { ++changed; };
    EXPECT_EQ(applyAndWait(RevealLevel27::allHidden, rows()), "2 apps concealed");

    // A launch under an identifier never seen: shown until the forced re-apply.
    ASSERT_TRUE(server().launch("com.evernote.Evernote"));
    Clock::advance(0.5);
    EXPECT_EQ(forced, 0) << "bursts wait 0.8 s";
    Clock::advance(0.4);
    EXPECT_EQ(forced, 1);
    EXPECT_EQ(applyAndWait(RevealLevel27::allHidden, rows(), true), "2 apps concealed")
        << "Evernote is not on the live allowlist: the forced re-apply re-asserts";
    EXPECT_NE(stateOf("com.evernote.Evernote"), ws::ItemState::Concealed);

    // A concealed app quits: the unforced hook; it stays in the set, so its
    // relaunch is concealed without a new assertion.
    ASSERT_TRUE(server().quitApp("com.getdropbox.dropbox"));
    Clock::advance(0.9);
    EXPECT_EQ(changed, 1);
    ConcealPlan27::Rows without(rows().begin() + 1, rows().end());
    EXPECT_EQ(applyAndWait(RevealLevel27::allHidden, without), "unchanged: 2 apps concealed");
    ASSERT_TRUE(server().launch("com.getdropbox.dropbox"));
    EXPECT_EQ(stateOf("com.getdropbox.dropbox"), ws::ItemState::Concealed);
    Clock::advance(1);
    EXPECT_EQ(forced, 2);

    // With the curtain fully open, launches and quits schedule nothing.
    EXPECT_EQ(applyAndWait(RevealLevel27::allShown, rows()), "nothing concealed");
    ASSERT_TRUE(server().quitApp("com.evernote.Evernote"));
    ASSERT_TRUE(server().launch("com.evernote.Evernote"));
    Clock::advance(1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(forced, 2);
}

TEST_F(Concealer, TwoLiftsInOneRoundTripBothRunTheirActions) {
    auto& c = Concealer27::shared();
    ASSERT_EQ(applyAndWait(RevealLevel27::allHidden, rows()), "2 apps concealed");
    c.reapply = [&] { c.apply(RevealLevel27::allHidden, rows(), true); };
    std::vector<std::string> pressed;
    c.lift("com.getdropbox.dropbox", 20, [&] {
        pressed.push_back("dropbox");
        EXPECT_NE(stateOf("com.getdropbox.dropbox"), ws::ItemState::Concealed);
    });
    EXPECT_TRUE(c.inFlight());
    c.lift("com.zentrova.prandel", 20, [&] {
        pressed.push_back("prandel");
        EXPECT_NE(stateOf("com.zentrova.prandel"), ws::ItemState::Concealed);
    });
    Clock::advance(0.2);
    until([&] { return !c.inFlight(); });
    Clock::advance(0.5);
    until([&] { return !c.inFlight(); });
    Clock::advance(0.5);
    EXPECT_EQ(pressed, (std::vector<std::string>{"dropbox", "prandel"}));
    EXPECT_TRUE(c.concealed().empty());
    // 20 s after the last lift both are concealed again.
    Clock::advance(19);
    until([&] { return c.concealed().size() == 2; });
    EXPECT_EQ(c.concealed().size(), 2u);
}

// A lift whose re-apply never arrives (here: no re-apply hook) ends with its
// press dropped, not fired whenever the application shows again later.
TEST_F(Concealer, ALiftThatNeverShowedDropsItsPressWhenItEnds) {
    auto& c = Concealer27::shared();
    ASSERT_EQ(applyAndWait(RevealLevel27::allHidden, rows()), "2 apps concealed");
    ASSERT_FALSE(c.reapply);
    int pressed = 0;
    c.lift("com.getdropbox.dropbox", 20, [&] { ++pressed; });
    Clock::advance(20.5); // the lift ends, the application never showed
    EXPECT_NE(eventLogText().find("conceal27.lift  dropped the press for com.getdropbox.dropbox"), std::string::npos);
    // Much later the person opens the curtain: the old press must not fire.
    EXPECT_EQ(applyAndWait(RevealLevel27::allShown, rows()), "nothing concealed");
    Clock::advance(1);
    EXPECT_EQ(pressed, 0);
}

TEST_F(Concealer, AHomeFolderAppOnTheMainStageLeavesWithTheCurtainAndIsToldOnce) {
    AccountGate::openForTheRunningApp();
    auto r = rows();
    r.push_back({"com.zentrova.drovik", K::keep});
    EXPECT_EQ(applyAndWait(RevealLevel27::allHidden, r), "2 apps concealed");
    auto& c = Concealer27::shared();
    EXPECT_EQ(c.leavingWithCurtain(), std::vector<std::string>{"Drovik"});
    ASSERT_TRUE(until([] { return !platform::usernotify::delivered().empty(); }));
    auto notices = platform::usernotify::delivered();
    EXPECT_EQ(notices[0].identifier, "orvelline.conceal27.leaving");
    EXPECT_EQ(notices[0].title, "Drovik leaves the menu bar with the curtain");
    ASSERT_TRUE(until([] {
        return platform::Defaults::standard().getStringArray("conceal27.leavingNoticeSets") ==
               std::optional<std::vector<std::string>>(std::vector<std::string>{"Drovik"});
    }));

    // Curtain open: Row 2 opens too for Drovik, and nothing is concealed.
    EXPECT_EQ(applyAndWait(RevealLevel27::rowOneShown, r), "nothing concealed");
    EXPECT_EQ(c.row2OpenedFor(), std::vector<std::string>{"Drovik"});
    const auto log = eventLogText();
    EXPECT_NE(log.find("conceal27.leaving  1 apps you keep visible run from your home folder and leave the bar while "
                       "the curtain is closed: Drovik"),
              std::string::npos);
    EXPECT_NE(log.find("conceal27.row2Opened  the curtain is open and Row 2 is shown too, so these stay on the bar: "
                       "Drovik"),
              std::string::npos);
}

TEST_F(Concealer, ReleaseAllSupersedesTheActivationInFlight) {
    auto& c = Concealer27::shared();
    std::optional<std::string> got;
    c.apply(RevealLevel27::allHidden, rows(), false, [&](const std::string& s) { got = s; });
    c.releaseAll();
    Clock::advance(0.1);
    ASSERT_TRUE(until([&] { return got.has_value(); }));
    EXPECT_EQ(*got, "superseded");
    EXPECT_TRUE(c.concealed().empty());
    EXPECT_NE(stateOf("com.getdropbox.dropbox"), ws::ItemState::Concealed);
}

TEST_F(Concealer, TheAppShowingTheTimeInTheClocksSteadIsNeverConcealed) {
    ASSERT_TRUE(Concealer27::inUse());
    const auto wired = BarServices::clockOwnerBundle;
    BarServices::clockOwnerBundle = [] { return std::string("com.getdropbox.dropbox"); };
    EXPECT_EQ(applyAndWait(RevealLevel27::allHidden, rows()), "1 apps concealed");
    EXPECT_EQ(Concealer27::shared().concealed(), ConcealPlan27::BundleSet{"com.zentrova.prandel"});
    EXPECT_NE(stateOf("com.getdropbox.dropbox"), ws::ItemState::Concealed);
    BarServices::clockOwnerBundle = [] { return std::string(); }; // the clock is the app's own again
    EXPECT_EQ(applyAndWait(RevealLevel27::allHidden, rows()), "2 apps concealed");
    BarServices::clockOwnerBundle = wired;
}
