#include <gtest/gtest.h>

#include "Orvelline/rules/RuleEngine.hpp"
#include "Orvelline/rules/SustainedTracker.hpp"
#include "Orvelline/rules/WorldState.hpp"
#include "platform/power/PowerSources.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/wifi/WiFi.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
namespace power = platform::power;
namespace wifi = platform::wifi;
namespace privacy = platform::privacy;
using platform::ws::WindowServer;

// The world as read from the simulated Mac; every change is put back.
class WorldStateLive : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(power::reset());
        ASSERT_TRUE(wifi::reset());
        ASSERT_TRUE(WindowServer::shared().reset());
    }
    void TearDown() override {
        (void)power::reset();
        (void)wifi::reset();
        (void)WindowServer::shared().reset();
        privacy::reset(privacy::Service::Location, privacy::effectiveClient());
    }

    int launchAndFront(const std::string& bundle, const std::string& name) {
        platform::ws::AppSpec spec;
        spec.bundleId = bundle;
        spec.name = name;
        spec.bundlePath = "/Applications/" + name + ".app";
        spec.executablePath = "/Applications/" + name + ".app/Contents/MacOS/" + name;
        spec.policy = platform::ws::Policy::Regular;
        EXPECT_TRUE(WindowServer::shared().install(spec));
        auto pid = WindowServer::shared().launch(bundle);
        EXPECT_TRUE(pid);
        EXPECT_TRUE(WindowServer::shared().activate(pid.value_or(0)));
        return pid.value_or(0);
    }
};

TEST_F(WorldStateLive, PowerTheProvidingSourceDecides) {
    // The simulated laptop runs on its battery.
    EXPECT_FALSE(WorldState::powerConnected());
    struct Case {
        const char* preset;
        bool onPower;
    } cases[] = {{"ac", true}, {"battery", false}, {"none", true}, {"noinfo", true}};
    for (const auto& c : cases) {
        ASSERT_TRUE(power::setPreset(c.preset));
        EXPECT_EQ(WorldState::powerConnected(), c.onPower) << c.preset;
    }
    // The provider decides over the states of the listed sources.
    ASSERT_TRUE(power::setPreset("battery"));
    ASSERT_TRUE(power::setProviding(std::string(power::kACPower)));
    EXPECT_TRUE(WorldState::powerConnected());
    ASSERT_TRUE(power::setPreset("ac"));
    ASSERT_TRUE(power::setProviding(std::string(power::kBatteryPower)));
    EXPECT_FALSE(WorldState::powerConnected());
    // No provider named: any source on AC power.
    ASSERT_TRUE(power::setProviding(std::nullopt));
    EXPECT_TRUE(WorldState::powerConnected());

    // A desktop listing no source never fires an on-battery rule.
    ASSERT_TRUE(power::setPreset("none"));
    SustainedTracker tracker;
    const Rule rule{RuleCondition::onBattery(), {RuleAction::hide("battery")}, true};
    EXPECT_TRUE(RuleEngine::evaluate({rule}, WorldState::live(tracker)).empty());
}

TEST_F(WorldStateLive, PresentingByMirroringOrAPresentationApp) {
    EXPECT_FALSE(WorldState::isPresenting());
    ASSERT_TRUE(WindowServer::shared().applyPreset("desk"));
    const auto screens = WindowServer::shared().screens();
    ASSERT_GE(screens.size(), 2u);
    ASSERT_TRUE(WindowServer::shared().setMirror(screens[1].id, screens[0].id));
    EXPECT_TRUE(WorldState::isPresenting());
    ASSERT_TRUE(WindowServer::shared().setMirror(screens[1].id, std::nullopt));
    EXPECT_FALSE(WorldState::isPresenting());

    launchAndFront("us.zoom.xos", "zoom.us");
    EXPECT_TRUE(WorldState::isPresenting());
    SustainedTracker tracker;
    const WorldState w = WorldState::live(tracker);
    EXPECT_TRUE(w.presenting);
    EXPECT_EQ(w.frontmost, "zoom.us");

    launchAndFront("com.example.editor", "Editor");
    EXPECT_FALSE(WorldState::isPresenting());
    EXPECT_EQ(WorldState::live(tracker).frontmost, "Editor");
}

TEST_F(WorldStateLive, NetworkNameNeedsTheLocationGrant) {
    SustainedTracker tracker;
    const Rule rule{RuleCondition::onNetwork("test user's home"), {RuleAction::hide("clock")}, true};
    // Joined to the fixture's home network, but without the grant the name is hidden.
    EXPECT_FALSE(WorldState::live(tracker).network());
    EXPECT_TRUE(RuleEngine::evaluate({rule}, WorldState::live(tracker)).empty());

    ASSERT_TRUE(privacy::grant(privacy::Service::Location, privacy::effectiveClient()));
    EXPECT_EQ(WorldState::live(tracker).network(), "Test User\u2019s  Home");
    EXPECT_EQ(RuleEngine::evaluate({rule}, WorldState::live(tracker)).size(), 1u);

    ASSERT_TRUE(wifi::setNetwork("Office"));
    EXPECT_EQ(WorldState::live(tracker).network(), "Office");
    ASSERT_TRUE(wifi::setPower(false));
    EXPECT_FALSE(WorldState::live(tracker).network());
    ASSERT_TRUE(wifi::setPower(true));
    ASSERT_TRUE(wifi::setNetwork(std::nullopt));
    EXPECT_FALSE(WorldState::live(tracker).network());
    ASSERT_TRUE(wifi::setInterfacePresent(false));
    EXPECT_FALSE(WorldState::live(tracker).network());
}

TEST_F(WorldStateLive, HourAndSustainedReaderFollowTheClock) {
    orvtest::VirtualTime time;
    SustainedTracker tracker;
    const double start = platform::Clock::wall();
    tracker.feed("cpu", 95, 80, start);
    const WorldState w = WorldState::live(tracker);
    EXPECT_GE(w.hour, 0);
    EXPECT_LE(w.hour, 23);
    EXPECT_EQ(w.sustainedAbove("cpu", 80), 0);
    platform::Clock::advance(10);
    // The reader asks the tracker at the time of the call.
    EXPECT_EQ(w.sustainedAbove("cpu", 80), 10);
    const int before = WorldState::live(tracker).hour;
    platform::Clock::advance(3600);
    EXPECT_EQ(WorldState::live(tracker).hour, (before + 1) % 24);
}
