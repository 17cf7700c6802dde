#include <gtest/gtest.h>

#include <unistd.h>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/wifi/AppleWiFiIcon.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/Preferences.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/support/TestEnv.hpp"

namespace {

namespace icon = orv::AppleWiFiIcon;
using platform::defaults::Host;

void setIconValue(const std::optional<platform::Value>& v) {
    ASSERT_TRUE(platform::Preferences::setValue(icon::key, v, icon::domain, Host::Current));
}

bool marked() { return platform::Defaults::standard().getBool(icon::hidByUsKey).value_or(false); }

std::string eventLogNow() {
    orv::EventLog::q().sync([] {});
    return orv::EventLog::dump();
}

// Where this test's lines of the event log begin: a line of its own, since
// the log is shared with earlier tests and runs and trims its oldest lines.
std::string& eventLogMark() {
    static std::string mark;
    return mark;
}

void markEventLog() {
    static int n = 0;
    eventLogMark() = "apple-wifi-icon-test " + std::to_string(::getpid()) + "." + std::to_string(++n);
    orv::EventLog::record("test.mark", eventLogMark());
}

// How many of this test's lines of the event log carry this detail.
int logged(const std::string& detail) {
    const std::string all = eventLogNow();
    const size_t mark = all.rfind(eventLogMark());
    const std::string log = mark == std::string::npos ? all : all.substr(mark);
    int n = 0;
    for (size_t at = log.find(detail); at != std::string::npos; at = log.find(detail, at + 1)) ++n;
    return n;
}

// The system icon's value and the mark are put back after each test.
class AppleWiFiIconHandover : public ::testing::Test {
protected:
    void SetUp() override {
        icon::forgetRehides();
        markEventLog();
    }
    void TearDown() override {
        (void)platform::Preferences::setValue(icon::key, std::nullopt, icon::domain, Host::Current);
        (void)platform::Defaults::standard().remove(icon::hidByUsKey);
        icon::forgetRehides();
    }
    orvtest::VirtualTime time;
};

TEST(AppleWiFiIconValues, OnlyTheShownAndHiddenBitsChange) {
    struct Case {
        std::optional<int64_t> from;
        bool visible;
        int64_t to;
    } cases[] = {
        {std::nullopt, false, 8}, {std::nullopt, true, 2}, {2, false, 8}, {8, true, 2},
        {18, false, 24},          {24, true, 18},          {0, false, 0}, {10, true, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(icon::valueFrom(c.from, c.visible), c.to) << c.from.value_or(-1) << (c.visible ? " shown" : " hidden");
    EXPECT_TRUE(icon::shows(std::nullopt));
    EXPECT_TRUE(icon::shows(18));
    EXPECT_FALSE(icon::shows(8));
    EXPECT_FALSE(icon::shows(0));
}

TEST_F(AppleWiFiIconHandover, AValueThatIsNotAnIntegerReadsShownAndHidesTo8) {
    setIconValue(platform::Value("shown"));
    EXPECT_TRUE(icon::isVisible());
    icon::yieldToOurs();
    EXPECT_EQ(icon::raw(), 8);
    EXPECT_TRUE(marked());
}

TEST_F(AppleWiFiIconHandover, HidesOnceAndGivesItBack) {
    icon::yieldToOurs();
    EXPECT_FALSE(icon::isVisible());
    EXPECT_TRUE(marked());
    EXPECT_EQ(logged("hidden: Orvelline's Wi-Fi item is on"), 1);
    icon::yieldToOurs(); // already hidden: nothing more
    EXPECT_EQ(logged("hidden: Orvelline's Wi-Fi item is on"), 1);

    icon::restoreIfOurs();
    EXPECT_TRUE(icon::isVisible());
    EXPECT_FALSE(marked());
    EXPECT_EQ(logged("shown again: Orvelline's Wi-Fi item is off"), 1);
    icon::restoreIfOurs(); // without the mark: nothing
    EXPECT_EQ(logged("shown again: Orvelline's Wi-Fi item is off"), 1);
}

TEST_F(AppleWiFiIconHandover, AnIconThePersonHidStaysHidden) {
    setIconValue(platform::Value::numberInt(8));
    icon::yieldToOurs();
    EXPECT_FALSE(marked());
    icon::keepHiddenIfOurs();
    icon::restoreIfOurs();
    EXPECT_EQ(icon::raw(), 8);
    EXPECT_EQ(logged("Wi-Fi icon"), 0);
}

TEST_F(AppleWiFiIconHandover, AReturningIconIsHiddenAgainThreeTimesADay) {
    icon::yieldToOurs();
    icon::keepHiddenIfOurs(); // still hidden: nothing
    for (int n = 1; n <= 4; ++n) {
        setIconValue(platform::Value::numberInt(2)); // the person shows it
        platform::Clock::advance(3600);
        icon::keepHiddenIfOurs();
        EXPECT_EQ(icon::isVisible(), n == 4) << n;
    }
    EXPECT_EQ(logged("hidden again: Apple's Wi-Fi icon came back while Orvelline's is on (3 today)"), 1);
    EXPECT_EQ(logged("(4 today)"), 0);
    platform::Clock::advance(86400 - 3 * 3600); // the first return is a day old
    icon::keepHiddenIfOurs();
    EXPECT_FALSE(icon::isVisible());
    EXPECT_EQ(logged("hidden again: Apple's Wi-Fi icon came back while Orvelline's is on (3 today)"), 2);

    // A new launch starts counting afresh.
    icon::forgetRehides();
    setIconValue(platform::Value::numberInt(2));
    icon::keepHiddenIfOurs();
    EXPECT_FALSE(icon::isVisible());
    EXPECT_EQ(logged("(1 today)"), 2);
}

TEST_F(AppleWiFiIconHandover, AWriteControlCenterPutsBackIsNotTakenForDone) {
    auto& server = platform::ws::WindowServer::shared();
    struct KnobOff {
        ~KnobOff() { (void)platform::ws::WindowServer::shared().setKnob("controlCenterIgnoresWrites", "false"); }
    } knobOff;
    ASSERT_EQ(server.setKnob("controlCenterIgnoresWrites", "true"), "");
    icon::yieldToOurs();
    EXPECT_TRUE(icon::isVisible());
    EXPECT_FALSE(marked());
    EXPECT_EQ(logged("hide did not take: Apple's Wi-Fi icon still reads shown"), 1);
    EXPECT_EQ(logged("hidden: Orvelline's Wi-Fi item is on"), 0);

    // Hidden while Control Center took writes; it comes back holding that.
    ASSERT_EQ(server.setKnob("controlCenterIgnoresWrites", "false"), "");
    icon::yieldToOurs();
    ASSERT_TRUE(marked());
    platform::Clock::advance(2); // Control Center relaunches
    const auto apps = server.runningApps();
    ASSERT_TRUE(std::any_of(apps.begin(), apps.end(), [](const auto& app) { return app.bundleId == "com.apple.controlcenter"; }));
    ASSERT_EQ(server.setKnob("controlCenterIgnoresWrites", "true"), "");
    icon::restoreIfOurs();
    EXPECT_FALSE(icon::isVisible());
    EXPECT_TRUE(marked()); // kept for the next try
    EXPECT_EQ(logged("show did not take: Apple's Wi-Fi icon still reads hidden"), 1);
    EXPECT_EQ(logged("shown again"), 0);

    ASSERT_EQ(server.setKnob("controlCenterIgnoresWrites", "false"), "");
    icon::restoreIfOurs();
    EXPECT_TRUE(icon::isVisible());
    EXPECT_FALSE(marked());
}

} // namespace
