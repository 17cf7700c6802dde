// The battery panel built from a reading: which rows appear, in which order
// and with which texts (the drawing is the panel builders').
#include <algorithm>

#include <gtest/gtest.h>

#include "Orvelline/battery/BatteryPanelView.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/panels/PanelsSelfTest.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Button.hpp"

using namespace orv;
namespace probes = orv::PanelsSelfTest::probes;

namespace {

BTDevice device(const std::string& name, int level) {
    BTDevice d;
    d.name = name;
    d.main = level;
    return d;
}

MacBattery base() {
    MacBattery m;
    m.percent = 82;
    m.minutesRemaining = 245;
    m.cycleCount = 118;
    m.healthPercent = 96;
    m.condition = "Normal";
    return m;
}

BatteryHistory::History twoDays() {
    BatteryHistory::History h;
    const double start = platform::Clock::wall() - 165600;
    for (int n = 0; n < 48; ++n)
        h.push_back({start + 3600.0 * n, std::min<int64_t>(100, n <= 29 ? 96 - 2 * n : 3 * n - 54), n >= 30});
    return h;
}

std::vector<std::string> textsOf(const BatteryReading& reading, const BatteryHistory::History& history = {},
                                 const DrainReading& drain = {}, double* height = nullptr) {
    BatteryPanelView panel(reading, history, drain, Panel::width, {}, nullptr, nullptr);
    if (height) *height = panel.frame().size.height;
    return probes::texts(panel);
}

long count(const std::vector<std::string>& texts, const std::string& text) {
    return std::count(texts.begin(), texts.end(), text);
}

size_t indexOf(const std::vector<std::string>& texts, const std::string& text) {
    return size_t(std::find(texts.begin(), texts.end(), text) - texts.begin());
}

} // namespace

TEST(BatteryPanel, TheMacBesideItsTwoLowestAccessoriesAndTheRestListed) {
    const BatteryReading reading{base(), {device("TEST Headphones", 70), device("TEST Mouse", 40), device("TEST Keyboard", 55)}};
    double height = 0;
    const auto texts = textsOf(reading, twoDays(), {}, &height);
    EXPECT_GT(height, 180);
    for (const char* t : {"82", "This Mac", "THIS MAC", "CONNECTED DEVICES", "4h 5m", "LAST 48 HOURS", "Refresh"})
        EXPECT_EQ(count(texts, t), 1) << t;
    for (const char* t : {"TEST Headphones", "TEST Mouse"}) EXPECT_EQ(count(texts, t), 1) << t;
    // Too wide for its column inside the label's inset: two lines, never cut.
    EXPECT_EQ(count(texts, "TEST") + count(texts, "Keyboard"), 2) << "TEST Keyboard";
    EXPECT_GT(indexOf(texts, "TEST Headphones"), indexOf(texts, "CONNECTED DEVICES")) << "the third is listed below";
    EXPECT_LT(indexOf(texts, "TEST Mouse"), indexOf(texts, "NOW")) << "the lowest sits in the top row";

    const auto plain = textsOf(BatteryReading{base(), {}});
    EXPECT_EQ(count(plain, "This Mac"), 0) << "no accessory: the plain hero";
    EXPECT_EQ(count(plain, "CONNECTED DEVICES"), 0);
    EXPECT_EQ(count(plain, "LAST 48 HOURS"), 0) << "no history, no section";
    const auto split = textsOf(BatteryReading{base(), {device("Test User\u2019s AirPods Pro", 60)}});
    EXPECT_EQ(count(split, "This Mac"), 1);
    EXPECT_EQ(count(split, "AirPods Pro"), 1) << "the owner's part dropped";
}

TEST(BatteryPanel, WhatThePowerDoesNow) {
    MacBattery held = base();
    held.isPluggedIn = true;
    held.minutesRemaining.reset();
    held.notChargingReason = 8;
    auto texts = textsOf(BatteryReading{held, {}});
    EXPECT_EQ(count(texts, "Charging"), 1);
    EXPECT_EQ(count(texts, "Paused"), 1);
    EXPECT_EQ(count(texts, "Holding steady"), 0);

    held.notChargingReason.reset();
    texts = textsOf(BatteryReading{held, {}});
    EXPECT_EQ(count(texts, "Paused"), 0) << "no reason, no held charge";

    MacBattery draining = base();
    draining.isPluggedIn = true;
    draining.isCharging = true;
    draining.packWatts = -9.7;
    texts = textsOf(BatteryReading{draining, {}});
    EXPECT_EQ(count(texts, "Plugged in, draining"), 1);

    texts = textsOf(BatteryReading{base(), {}});
    EXPECT_EQ(count(texts, "Charger"), 0) << "on battery";
    EXPECT_EQ(count(texts, "Until full"), 0);
    EXPECT_EQ(count(texts, "Time remaining"), 1);

    MacBattery lowPower = base();
    lowPower.lowPowerMode = true;
    lowPower.temperatureC = 30.46;
    texts = textsOf(BatteryReading{lowPower, {}});
    EXPECT_EQ(count(texts, "Low Power Mode"), 1);
    EXPECT_EQ(count(texts, "30.5\u00B0C"), 1);
}

TEST(BatteryPanel, DrainAndListsOnlyWhenThereIsSomethingToShow) {
    DrainReading drain;
    drain.rows = {{"Safari", 62}, {"Mail", 11}};
    drain.windowText = "Last 4 minutes";
    drain.screenHeldBy = {"Keynote", "Zoom"};
    drain.microphone = {{"Zoom", 14}, {"Notes", 0}};
    auto texts = textsOf(BatteryReading{base(), {}}, {}, drain);
    for (const char* t : {"USING THE MOST", "Mostly Safari", "Last 4 minutes", "62%", "Keynote, Zoom", "Zoom, 14m", "Notes"})
        EXPECT_EQ(count(texts, t), 1) << t;
    EXPECT_EQ(count(textsOf(BatteryReading{base(), {}}), "USING THE MOST"), 0);

    std::vector<BTDevice> many;
    for (int i = 0; i < 9; ++i) many.push_back(device("Pad " + std::to_string(i), 50 + i));
    texts = textsOf(BatteryReading{base(), many});
    int listed = 0;
    for (const auto& t : texts) listed += t.rfind("Pad ", 0) == 0;
    EXPECT_EQ(listed, 2 + 6) << "two in the top row, six listed";

    BTDevice away = device("Away Pods", 50);
    away.connected = false;
    BTDevice silent;
    silent.name = "Silent Mic";
    texts = textsOf(BatteryReading{base(), {away, silent}});
    EXPECT_EQ(count(texts, "Away Pods"), 1) << "listed once, as seen earlier";
    EXPECT_EQ(count(texts, "NOT CONNECTED \u00B7 LAST READING"), 1);
    EXPECT_EQ(count(texts, "CONNECTED DEVICES"), 1) << "a connected accessory without a level is listed";
    EXPECT_EQ(count(texts, "Silent Mic"), 1);
    EXPECT_EQ(count(texts, silent.detailText()), 1);

    // After those with levels, within the same cap.
    std::vector<BTDevice> mixed{silent};
    for (int i = 0; i < 9; ++i) mixed.push_back(device("Pad " + std::to_string(i), 50 + i));
    texts = textsOf(BatteryReading{base(), mixed});
    EXPECT_EQ(count(texts, "Silent Mic"), 0) << "six with levels fill the list";
    mixed.resize(4);
    texts = textsOf(BatteryReading{base(), mixed});
    EXPECT_GT(indexOf(texts, "Silent Mic"), indexOf(texts, "Pad 2")) << "after the devices with levels";
    EXPECT_LT(indexOf(texts, "Silent Mic"), texts.size());

    std::vector<BTDevice> gone;
    for (int i = 0; i < 9; ++i) {
        gone.push_back(device("Test User\u2019s Gone " + std::to_string(i), 40 + i));
        gone.back().connected = false;
    }
    texts = textsOf(BatteryReading{base(), gone});
    listed = 0;
    for (const auto& t : texts) listed += t.rfind("Gone ", 0) == 0;
    EXPECT_EQ(listed, 6) << "six rows at most, under their short names";
}

TEST(BatteryPanel, TheFooterSendsItsTwoActionsToTheTarget) {
    auto target = std::make_shared<int>(0);
    std::vector<std::string> sent;
    auto note = [&sent](const char* what) {
        return [&sent, what](const std::shared_ptr<void>& t, platform::ui::View&) {
            if (t) sent.push_back(what);
        };
    };
    BatteryPanelView panel(BatteryReading{base(), {}}, {}, {}, Panel::width, target, note("settings"), note("refresh"));
    std::vector<platform::ui::Button*> buttons;
    std::function<void(platform::ui::View&)> walk = [&](platform::ui::View& v) {
        for (const auto& s : v.subviews()) {
            if (auto* b = dynamic_cast<platform::ui::Button*>(s.get())) buttons.push_back(b);
            walk(*s);
        }
    };
    walk(panel);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[1]->toolTip(), "Battery Settings\u2026");
    for (auto* b : buttons) b->performClick();
    EXPECT_EQ(sent, (std::vector<std::string>{"refresh", "settings"}));
}
