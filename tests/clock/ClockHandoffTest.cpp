// The hand-off to the sibling calendar app: the ownership rule over what the
// simulated Mac runs and the sibling's stored flag, and the watcher on
// virtual time: which notices ask for a look 0.4 s later, and that one
// change counts and calls back once.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/clock/ClockHandoff.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/support/SupportDir.hpp"
#include "tests/support/TestEnv.hpp"

namespace handoff = orv::TarrowinClockHandoff;
using platform::Clock;
using platform::Value;

namespace {

class ClockHandoffTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvtest::useScratchSupportDir();
        handoff::resetForTests(); // a launched shell elsewhere in this process may have started one
    }
    void TearDown() override { handoff::resetForTests(); }

    static void storeFlag(std::optional<Value> flag) {
        platform::ValueDict domain;
        if (flag) domain[handoff::ownerKey] = *flag;
        ASSERT_TRUE(platform::Defaults::standard().setPersistentDomain(domain, handoff::tarrowinBundle));
    }
    static void launch() { ASSERT_TRUE(platform::ws::WindowServer::shared().launch(handoff::tarrowinBundle)); }
    static void quit() { ASSERT_TRUE(platform::ws::WindowServer::shared().quitApp(handoff::tarrowinBundle)); }
    static int counted(const std::string& id) {
        for (const auto& s : orv::Stats::snapshot())
            if (s.id == id) return s.count;
        return 0;
    }
    // An application's launch or quit as the workspace tells of it.
    static void workspaceNotice(const char* name, std::optional<std::string> bundle) {
        platform::UserInfo info{{"pid", int64_t(4242)}};
        if (bundle) info["bundleId"] = *bundle;
        platform::NotificationCenter::workspace().post(name, std::monostate{}, info);
    }

    orvtest::VirtualTime vt_;
    int calls_ = 0;
};

TEST_F(ClockHandoffTest, OnlyTheSiblingThatRunsWithItsFlagTrueOwnsTheClock) {
    const struct Case {
        const char* name;
        bool running;
        std::optional<Value> flag;
        std::optional<bool> reads;
        bool owns;
    } cases[] = {
        {"not installed, nothing stored", false, std::nullopt, std::nullopt, false},
        {"quit with the flag on", false, Value(true), true, false},
        {"running in date mode", true, Value(false), false, false},
        {"running, no flag yet", true, std::nullopt, std::nullopt, false},
        {"running, a string is no flag", true, Value("true"), std::nullopt, false},
        {"running, a number is no flag", true, Value(int64_t(1)), std::nullopt, false},
        {"running and showing the time", true, Value(true), true, true},
    };
    for (const auto& c : cases) {
        storeFlag(c.flag);
        const bool running = handoff::tarrowinRunning();
        if (c.running && !running) launch();
        if (!c.running && running) quit();
        EXPECT_EQ(handoff::tarrowinRunning(), c.running) << c.name;
        EXPECT_EQ(handoff::tarrowinFlag(), c.reads) << c.name;
        EXPECT_EQ(handoff::tarrowinOwnsClockNow(), c.owns) << c.name;
        EXPECT_EQ(handoff::owns(c.running, c.reads), c.owns) << c.name;
    }
}

TEST_F(ClockHandoffTest, TheSelfTestReportsTheFiveCasesInOrderAndAllPass) {
    std::vector<std::string> lines;
    handoff::selftest([&](const std::string& label, bool passed) { lines.push_back((passed ? "PASS " : "FAIL ") + label); });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "PASS clock handoff: Orvelline alone keeps its clock",
                         "PASS clock handoff: Tarrowin installed but quit keeps Orvelline's clock",
                         "PASS clock handoff: Tarrowin running in date or mark mode keeps Orvelline's clock",
                         "PASS clock handoff: Tarrowin running with no flag yet keeps Orvelline's clock",
                         "PASS clock handoff: Tarrowin running and showing the time owns the clock",
                     }));
}

TEST_F(ClockHandoffTest, ALaunchOrQuitOfTheSiblingIsLookedAtLaterAndCountedOncePerChange) {
    storeFlag(Value(true));
    handoff::watch([this] { ++calls_; });
    ASSERT_TRUE(handoff::watching());
    int second = 0;
    handoff::watch([&second] { ++second; }); // only the first call watches

    workspaceNotice(platform::notices::didLaunchApplication, "com.apple.Safari");
    workspaceNotice(platform::notices::didTerminateApplication, std::nullopt);
    EXPECT_EQ(handoff::pendingChecks(), 0) << "other apps, and an app without a bundle, ask for nothing";

    launch(); // the workspace tells of it
    EXPECT_EQ(handoff::pendingChecks(), 1);
    Clock::advance(0.39);
    EXPECT_EQ(calls_, 0) << "looked at only 0.4 s later";
    Clock::advance(0.02);
    EXPECT_EQ(calls_, 1);
    EXPECT_EQ(counted("clock.handoff.tarrowin"), 1);

    // Two notices of one change: both look, one calls back.
    storeFlag(Value(false));
    workspaceNotice(platform::notices::didTerminateApplication, handoff::tarrowinBundle);
    Clock::advance(0.1);
    workspaceNotice(platform::notices::didTerminateApplication, handoff::tarrowinBundle);
    EXPECT_EQ(handoff::pendingChecks(), 2);
    Clock::advance(1);
    EXPECT_EQ(handoff::pendingChecks(), 0);
    EXPECT_EQ(calls_, 2);
    EXPECT_EQ(counted("clock.handoff.orvelline"), 1);

    // A notice with nothing changed does nothing.
    workspaceNotice(platform::notices::didLaunchApplication, handoff::tarrowinBundle);
    Clock::advance(1);
    EXPECT_EQ(calls_, 2);
    EXPECT_EQ(counted("clock.handoff.orvelline"), 1);

    // Quitting while the flag still says true gives the clock back.
    storeFlag(Value(true));
    workspaceNotice(platform::notices::didLaunchApplication, handoff::tarrowinBundle);
    Clock::advance(1);
    EXPECT_EQ(calls_, 3);
    quit();
    Clock::advance(1);
    EXPECT_EQ(calls_, 4);
    EXPECT_FALSE(handoff::tarrowinOwnsClockNow());
    EXPECT_EQ(counted("clock.handoff.tarrowin"), 2);
    EXPECT_EQ(counted("clock.handoff.orvelline"), 2);
    EXPECT_EQ(second, 0) << "a second watch's callback never runs";
}

} // namespace
