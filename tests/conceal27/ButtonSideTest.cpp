// The button-side tidy through the simulated Mac: reading the bar around
// the logo, a pass that drags an icon to its side, a person who interrupts
// it, and the rules that keep synthetic drags away from a locked screen.
#include <vector>

#include "Orvelline/conceal27/ButtonSide27.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/conceal27/OwnWork.hpp"
#include "Orvelline/barstate/BarServices.hpp"
#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "platform/events/Events.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/census/BarTestSupport.hpp"
#include "tests/platform/windowserver/SimMac.hpp"

using namespace orv;
using namespace orvtest;
using platform::Clock;
namespace ws = platform::ws;

namespace {

class ButtonSide : public BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        ButtonSide27::resetForTests();
        driftCheckWas = CurtainState::driftCheck;
        ASSERT_TRUE(server().applyPreset("macos27"));
        // The logo sits between Dropbox (930) and NordVPN (970).
        simtest::setPref(kProductId, "NSStatusItem Preferred Position orvelline.logo", platform::Value(950.0));
        ASSERT_TRUE(makeOwnLogo());
        IconPlan plan;
        plan.show = {"com.nordvpn.macos-NordVPN"};
        plan.hide = {"com.getdropbox.dropbox-Dropbox"};
        ASSERT_TRUE(plan.save(false));
    }
    void TearDown() override {
        // A pass a failed check left running ends here, not in the next test.
        Conceal27Work::waitForOwnThreads(30);
        Census::waitForWalks();
        Clock::advance(0);
        ButtonSide27::resetForTests();
        CurtainState::driftCheck = driftCheckWas; // a test's hook holds its locals
        BarTest::TearDown();
    }
    decltype(CurtainState::driftCheck) driftCheckWas;
    static double centreOf(const std::string& bundle) {
        auto pid = pidOf(bundle);
        const auto state = server().state();
        for (const auto& it : state->items)
            if (pid && it.pid == *pid) return server().item(it.serial)->axFrame.midX();
        return -1;
    }
    static double logoCentre() { return centreOf(kProductId); }
    // Virtual time in small steps; before each, the census walks the passes
    // hand to other threads have landed.
    static void settle(double seconds) {
        for (double t = 0; t < seconds; t += 0.01) {
            ASSERT_TRUE(orvtest::settleOffMainWork());
            Clock::advance(0.01);
        }
    }
};

} // namespace

TEST_F(ButtonSide, TheReadingJudgesIconsAroundTheButton) {
    auto r = ButtonSide27::reading(Census::menuBarItems());
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->button.midX(), logoCentre());
    EXPECT_EQ(r->notchMaxX, std::optional<double>(848));
    const ButtonSide27::Icon* nord = nullptr;
    const ButtonSide27::Icon* drop = nullptr;
    for (const auto& i : r->icons) {
        if (i.bundle == "com.nordvpn.macos") nord = &i;
        if (i.bundle == "com.getdropbox.dropbox") drop = &i;
        EXPECT_NE(i.bundle, kProductId);
    }
    ASSERT_TRUE(nord && drop);
    EXPECT_EQ(nord->side, PlanSide::keep);
    EXPECT_EQ(drop->side, PlanSide::hide);
    auto planned = ButtonSide27::moves(r->icons, r->button.midX(), r->button.minX(), r->notchMaxX);
    ASSERT_GE(planned.size(), 2u);
    EXPECT_TRUE(planned.front().toRightOfButton);
    EXPECT_EQ(planned.front().name, "NordVPN");
    EXPECT_EQ(planned.back().name, "Dropbox");
    EXPECT_FALSE(planned.back().toRightOfButton);
}

TEST_F(ButtonSide, APassDragsIconsToTheirSideAndPutsThePointerBack) {
    const auto pointer = server().pointer();
    std::vector<double> suppressed;
    const auto wired = BarServices::suppressOwnWrites;
    BarServices::suppressOwnWrites = [&](double seconds) { suppressed.push_back(seconds); };
    struct Restore {
        decltype(BarServices::suppressOwnWrites) hook;
        ~Restore() { BarServices::suppressOwnWrites = hook; }
    } restore{wired};
    bool done = false;
    ButtonSide27::realize(12, [&] { done = true; });
    EXPECT_TRUE(ButtonSide27::isRunning());
    for (int i = 0; i < 3000 && !done; ++i) settle(0.01);
    ASSERT_TRUE(done);
    EXPECT_FALSE(ButtonSide27::isRunning());
    EXPECT_GT(centreOf("com.nordvpn.macos"), logoCentre());
    EXPECT_LT(centreOf("com.getdropbox.dropbox"), logoCentre());
    EXPECT_EQ(server().pointer(), pointer);
    EXPECT_NE(eventLogText().find("layout.buttonSide  moved 2 to their side of the Orvelline button: NordVPN, Dropbox"),
              std::string::npos)
        << eventLogText();
    EXPECT_EQ(suppressed, std::vector<double>{120}) << "the keeper is told once, before the first move";

    // Right after, the pass's own drags count as input: no second pass yet.
    done = false;
    ButtonSide27::realize(12, [&] { done = true; });
    EXPECT_FALSE(ButtonSide27::isRunning()) << "a second pass started";
    EXPECT_TRUE(done) << "the follow-up runs at once when no pass starts";
}

TEST_F(ButtonSide, APassMovesAtMostItsCapAndSaysHowManyWait) {
    bool done = false;
    ButtonSide27::realize(1, [&] { done = true; });
    for (int i = 0; i < 3000 && !done; ++i) settle(0.01);
    ASSERT_TRUE(done);
    EXPECT_NE(eventLogText().find("layout.buttonSide  moved 1 to their side of the Orvelline button: NordVPN; left: 1 "
                                  "more next pass"),
              std::string::npos)
        << eventLogText();
    EXPECT_GT(centreOf("com.getdropbox.dropbox"), logoCentre()) << "Dropbox waits";
}

TEST_F(ButtonSide, AScreenLockDuringAPassEndsIt) {
    bool done = false;
    ButtonSide27::realize(12, [&] { done = true; });
    for (int i = 0; i < 3000 && !server().state()->drag; ++i) settle(0.005);
    ASSERT_TRUE(server().state()->drag) << "the drag started";
    ASSERT_EQ(server().setKnob("screenLocked", "on"), "");
    for (int i = 0; i < 3000 && !done; ++i) settle(0.01);
    ASSERT_EQ(server().setKnob("screenLocked", "off"), "");
    ASSERT_TRUE(done);
    EXPECT_NE(eventLogText().find("Dropbox (the Mac came back into use)"), std::string::npos) << eventLogText();
}

// A person's opening finds a row icon right of the button; the next idle
// moment tidies: the curtain opens through its setter (logged with its
// cause), the pass runs, and the curtain closes again with a drift check.
TEST_F(ButtonSide, TheTidyOpensAndClosesTheCurtainThroughItsSetter) {
    ASSERT_TRUE(Concealer27::inUse());
    std::vector<std::string> drift;
    CurtainState::driftCheck = [&](const std::string& reason, double) { drift.push_back(reason); };
    CurtainState::setCollapsed(false);
    ButtonSide27::noteCurtainOpened();
    for (int i = 0; i < 3000 && !ButtonSide27::pendingLefts(); ++i) settle(0.01);
    ASSERT_TRUE(ButtonSide27::pendingLefts());
    EXPECT_NE(eventLogText().find("layout.buttonSide  the curtain opened with 1 row icon right of the button "
                                  "(Dropbox); tidied at the next idle"),
              std::string::npos)
        << eventLogText();
    CurtainState::setCollapsed(true);
    Clock::advance(601); // long idle, and past the ten minutes between passes
    ButtonSide27::armIfNeeded();
    EXPECT_TRUE(ButtonSide27::tidying());
    EXPECT_FALSE(CurtainState::collapsed());
    for (int i = 0; i < 6000 && ButtonSide27::tidying(); ++i) settle(0.01);
    EXPECT_FALSE(ButtonSide27::tidying());
    EXPECT_TRUE(CurtainState::collapsed());
    EXPECT_LT(centreOf("com.getdropbox.dropbox"), logoCentre());
    const std::string log = eventLogText();
    EXPECT_NE(log.find("stage.opened  by tidy"), std::string::npos) << log;
    EXPECT_NE(log.find("stage.closed  by tidy"), std::string::npos) << log;
    settle(0.1);
    EXPECT_NE(std::find(drift.begin(), drift.end(), "after a tidy collapse"), drift.end());
    settle(1.1); // the logo's hints come back
}

TEST_F(ButtonSide, APersonsClickDuringAPassEndsIt) {
    bool done = false;
    ButtonSide27::realize(12, [&] { done = true; });
    // Wait for the first drag to lift its item; a moment later (a click
    // within 0.25 s of the app's own press could be its own) the person clicks.
    for (int i = 0; i < 3000 && !server().state()->drag; ++i) settle(0.005);
    ASSERT_TRUE(server().state()->drag) << "the drag started";
    settle(0.3);
    ASSERT_TRUE(server().state()->drag) << "still dragging";
    platform::events::personEvent(
        platform::events::Event::mouse(nullptr, platform::events::EventType::LeftMouseDown, {700, 500}));
    for (int i = 0; i < 3000 && !done; ++i) settle(0.01);
    ASSERT_TRUE(done);
    EXPECT_FALSE(server().state()->drag) << "the button was released where the drag was";
    EXPECT_GT(centreOf("com.getdropbox.dropbox"), logoCentre()) << "the next move never started";
    EXPECT_NE(eventLogText().find("layout.buttonSide  moved 0 to their side of the Orvelline button; left: NordVPN (the "
                                  "Mac came back into use), Dropbox (the Mac came back into use)"),
              std::string::npos)
        << eventLogText();
}

TEST_F(ButtonSide, NoPassWhileTheScreenIsLockedTheDisplaySleepsOrAPersonIsAround) {
    for (const auto& [knob, on] : std::vector<std::pair<std::string, bool>>{{"screenLocked", true}, {"displaysAsleep", true}}) {
        ASSERT_EQ(server().setKnob(knob, on ? "on" : "off"), "");
        EXPECT_FALSE(ButtonSide27::screenIsUsable()) << knob;
        bool ran = false;
        ButtonSide27::realize(12, [&] { ran = true; });
        EXPECT_TRUE(ran) << "the follow-up runs at once";
        EXPECT_FALSE(ButtonSide27::isRunning());
        ASSERT_EQ(server().setKnob(knob, "off"), "");
    }
    EXPECT_TRUE(ButtonSide27::screenIsUsable());
    // A person moved the pointer a minute ago: not idle for 300 s.
    platform::events::personEvent(platform::events::Event::mouse(nullptr, platform::events::EventType::MouseMoved, {10, 500}));
    Clock::advance(60);
    bool ran = false;
    ButtonSide27::realize(12, [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(ButtonSide27::isRunning());
}

// macOS keeps an icon where it was: it is tried again once, then left alone
// for two hours.
TEST_F(ButtonSide, RefusedIconsAreTriedOnceMoreThenWaitOutTheCoolOff) {
    ASSERT_EQ(server().setKnob("landingRoutes", "none"), "");
    auto pass = [&] {
        Clock::advance(301); // idle long enough for unasked input
        const std::string before = eventLogText();
        bool done = false;
        ButtonSide27::realize(12, [&] { done = true; });
        for (int i = 0; i < 3000 && !done; ++i) settle(0.01);
        EXPECT_TRUE(done);
        // An empty log reads as a sentence saying so, which the first line replaces.
        const std::string after = eventLogText();
        return after.rfind(before, 0) == 0 ? after.substr(before.size()) : after;
    };
    const std::string refused = "left: NordVPN (macOS kept it where it was), Dropbox (macOS kept it where it was)";
    EXPECT_NE(pass().find(refused), std::string::npos) << "first refusal";
    EXPECT_NE(pass().find(refused), std::string::npos) << "tried once more";
    EXPECT_EQ(pass().find("layout.buttonSide"), std::string::npos) << "refused twice: nothing to try, nothing said";
    Clock::advance(7200);
    EXPECT_NE(pass().find(refused), std::string::npos) << "after the cool-off they are tried again";
    ASSERT_EQ(server().setKnob("landingRoutes", "hid,session"), "");
}
