// The texts the battery area prints from a reading.
#include <gtest/gtest.h>

#include "Orvelline/battery/BTFrameworkLevels.hpp"
#include "Orvelline/battery/BatteryReading.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/support/TimeFixtures.hpp"

using namespace orv;

namespace {

MacBattery onBattery() { return {.percent = 80}; }
MacBattery pluggedIn() { return {.percent = 80, .isPluggedIn = true}; }
MacBattery charging() { return {.percent = 44, .isCharging = true, .isPluggedIn = true}; }

BTDevice pods(std::optional<int> main, std::optional<int> l, std::optional<int> r, std::optional<int> c) {
    BTDevice d;
    d.name = "AirPods Pro";
    d.main = main;
    d.left = l;
    d.right = r;
    d.caseLevel = c;
    return d;
}

// Puts the permission text back after a test sets it.
struct LastAuthGuard {
    std::string before = BTFrameworkLevels::setLastAuthForTesting(BTFrameworkLevels::lastAuth());
    ~LastAuthGuard() { BTFrameworkLevels::setLastAuthForTesting(before); }
};

} // namespace

TEST(MacBatteryTexts, DurationsAndWatts) {
    for (auto [m, text] : {std::pair{114, "1h 54m"}, {54, "54m"}, {120, "2h"}, {300, "5h"}, {0, "0m"}, {61, "1h 1m"}})
        EXPECT_EQ(MacBattery::durationText(m), text) << m;
    for (auto [w, text] : {std::pair{68.4, "68W"}, {9.95, "10W"}, {9.94, "9.9W"}, {7.5, "7.5W"}, {0.7, "0.7W"}})
        EXPECT_EQ(MacBattery::wattText(w), text) << w;
}

TEST(MacBatteryTexts, TimeRowFollowsThePowerState) {
    struct Case {
        MacBattery mac;
        std::optional<TextRow> row;
    };
    MacBattery toFull = charging(), chargingBoth = charging(), held = pluggedIn(), drain = onBattery(),
               estimating = onBattery();
    toFull.minutesToFull = 114;
    chargingBoth.minutesRemaining = 300; // the time to empty never stands in for the time to full
    held.minutesToFull = 114;
    held.minutesRemaining = 300;
    drain.minutesRemaining = 300;
    const Case cases[] = {
        {toFull, TextRow{"Until full", "1h 54m"}},
        {chargingBoth, std::nullopt},
        {held, std::nullopt},
        {drain, TextRow{"Time remaining", "5h"}},
        {estimating, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.mac.timeRow(), c.row) << c.mac.stateText();
}

TEST(MacBatteryTexts, PowerTextAndRows) {
    MacBattery in = charging();
    in.packWatts = 48.9;
    in.adapterWatts = 68;
    EXPECT_EQ(in.powerText(), "49W in, 68W adapter");
    in.adapterWatts.reset();
    EXPECT_EQ(in.powerText(), "49W in");
    for (double w : {-12.4, 0.2, -0.2, std::nan("")}) {
        MacBattery m = onBattery();
        m.packWatts = w;
        EXPECT_EQ(m.powerText(), w == -12.4 ? std::optional<std::string>("12.4W draw") : std::nullopt) << w;
    }

    using Rows = std::vector<TextRow>;
    MacBattery plugged = pluggedIn();
    plugged.inputWatts = 31;
    plugged.adapterWatts = 96;
    plugged.packWatts = 0.2;
    EXPECT_EQ(plugged.powerRows(), (Rows{{"Charger", "31W now (96W max)"}, {"Mac is using", "31W"},
                                         {"Battery", "Holding steady"}}));
    plugged.inputWatts.reset();
    plugged.systemWatts = 8.2;
    EXPECT_EQ(plugged.powerRows(), (Rows{{"Charger", "96W max"}, {"Mac is using", "8.2W"}, {"Battery", "Holding steady"}}));
    MacBattery fast = charging();
    fast.packWatts = 42;
    fast.inputWatts = 50.5;
    EXPECT_EQ(fast.powerRows(), (Rows{{"Charger", "51W now"}, {"Mac is using", "8.5W"}, {"Battery", "+42W, charging"}}));
    MacBattery drain = onBattery();
    drain.packWatts = -8.3;
    EXPECT_EQ(drain.powerRows(), (Rows{{"Mac is using", "8.3W"}, {"Battery", "8.3W, draining"}}));
    drain.packWatts = 0.1;
    EXPECT_EQ(drain.powerRows(), Rows{}) << "a quiet pack on battery shows nothing";
}

TEST(MacBatteryTexts, CyclesAndState) {
    MacBattery m = onBattery();
    m.designCycles = 1000;
    EXPECT_EQ(m.cyclesText(), std::nullopt);
    m.cycleCount = 48;
    EXPECT_EQ(m.cyclesText(), "48 of 1000");
    m.designCycles = 0;
    EXPECT_EQ(m.cyclesText(), "48");

    MacBattery full = pluggedIn(), drawing = charging(), fullOff = onBattery();
    full.isFullyCharged = true;
    fullOff.isFullyCharged = true;
    drawing.packWatts = -0.5;
    for (auto [mac, text] : {std::pair{pluggedIn(), "Plugged in, not charging"}, {charging(), "Charging"},
                             {onBattery(), "On battery"}, {full, "Fully charged"}, {fullOff, "On battery"},
                             {drawing, "Plugged in, draining"}})
        EXPECT_EQ(mac.stateText(), text);
}

TEST(BTDeviceTexts, LevelsSummariesAndDetailLines) {
    const struct {
        BTDevice d;
        std::optional<int> wearable;
        std::string detail;
    } cases[] = {
        {pods({}, 88, 91, 100), 88, "L 88%   R 91%   Case 100%"},
        {pods({}, 90, 90, 5), 90, "L 90%   R 90%   Case 5%"},
        {pods({}, 6, 8, 100), 6, "L 6%   R 8%   Case 100%"},
        {pods(42, {}, {}, {}), 42, "42%"},
        {pods({}, 80, 90, {}), 80, "L 80%   R 90%"},
        {pods(70, 20, {}, {}), 70, "70%   L 20%"},
        {pods({}, {}, {}, 100), std::nullopt, "Case 100%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.d.wearableLevel(), c.wearable) << c.detail;
        EXPECT_EQ(c.d.detailText(), c.detail);
        EXPECT_FALSE(c.d.silent());
    }
    EXPECT_EQ(BTDevice::barText(BTDevice::unreported), "\u2013");
    EXPECT_EQ(BTDevice::barText(-7), "\u2013");
    EXPECT_EQ(BTDevice::barText(0), "0%");
}

TEST(BTDeviceTexts, WhenTextIsFixedEnglishWhateverTheLocale) {
    for (const char* locale : {"en_US", "th_TH", "tr_TR", "de_DE"}) {
        timetest::PinnedDefaults pinned("America/New_York", locale);
        const platform::intl::Calendar cal;
        const double now = timetest::at(cal, 2026, 3, 10, 18, 0);
        EXPECT_EQ(BTDevice::whenText(timetest::at(cal, 2026, 3, 10, 15, 5), now, cal), "at 3:05pm") << locale;
        EXPECT_EQ(BTDevice::whenText(timetest::at(cal, 2026, 3, 9, 9, 0), now, cal), "yesterday at 9am") << locale;
        EXPECT_EQ(BTDevice::whenText(timetest::at(cal, 2026, 3, 4, 10, 30), now, cal), "on Mar 4 at 10:30am") << locale;
        EXPECT_EQ(BTDevice::whenText(timetest::at(cal, 2026, 3, 10, 0, 0), now, cal), "at 12am") << locale;
    }
    // The day tests follow the calendar given: just after midnight in Tokyo is
    // still the evening before in New York.
    timetest::PinnedDefaults pinned("America/New_York", "en_US");
    const platform::intl::Calendar tokyo("Asia/Tokyo");
    const double now = timetest::at(tokyo, 2026, 3, 10, 0, 30);
    EXPECT_EQ(BTDevice::whenText(now - 3600, now, tokyo), "yesterday at 10:30am");
}

TEST(BTDeviceTexts, ASilentDeviceSaysWhyAndWhen) {
    timetest::PinnedDefaults pinned("America/New_York", "en_US");
    LastAuthGuard guard;
    BTDevice mic;
    mic.name = "DJI Mic 3 TX";
    EXPECT_TRUE(mic.silent());
    EXPECT_EQ(mic.detailText(), "connected, level not reported by macOS") << "no hint before any read";
    mic.lastLevel = 60;
    mic.lastAt = platform::Clock::wall() - 86400 * 3;
    const std::string last = "connected, level not reported by macOS (last reported 60% on ";
    EXPECT_EQ(mic.detailText().rfind(last, 0), 0u) << mic.detailText();
    const struct {
        const char* auth;
        const char* ending;
    } hints[] = {
        {"not asked yet", "; allow Bluetooth access when macOS asks, and Orvelline asks the device itself"},
        {"denied", "; Bluetooth access for Orvelline is off in Privacy & Security"},
        {"restricted", "; Bluetooth access for Orvelline is off in Privacy & Security"},
        {"allowed", ")"},
        {"unknown", ")"},
    };
    for (const auto& h : hints) {
        BTFrameworkLevels::setLastAuthForTesting(h.auth);
        const std::string line = mic.detailText();
        const std::string end = h.ending;
        ASSERT_GE(line.size(), end.size());
        EXPECT_EQ(line.substr(line.size() - end.size()), end) << h.auth;
    }
    mic.lastAt.reset();
    EXPECT_EQ(mic.detailText(), "connected, level not reported by macOS") << "a level without its time is not shown";
}
