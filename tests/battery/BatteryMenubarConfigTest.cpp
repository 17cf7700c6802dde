// What the bar prints for a reading: the glyph ladder, the time text, the
// composition rule and the switch rule.
#include <gtest/gtest.h>

#include "Orvelline/battery/BatteryMenubarConfig.hpp"
#include "Orvelline/battery/BatteryPresets.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Symbols.hpp"

using namespace orv;
using E = BarElement;
using BatteryLook::HeldStyle;
using BatteryMenubarConfig::Config;

namespace {

MacBattery charging(int p, std::optional<int64_t> toFull = {}) {
    return {.percent = p, .isCharging = true, .isPluggedIn = true, .minutesToFull = toFull};
}
MacBattery draining(int p, std::optional<int64_t> left = {}) { return {.percent = p, .minutesRemaining = left}; }
MacBattery held(int p) { return {.percent = p, .isPluggedIn = true}; }
MacBattery full() { return {.percent = 100, .isPluggedIn = true, .isFullyCharged = true}; }

bool anyBolt(const Config& s) {
    for (const auto& n : s.symbolCandidates)
        if (n.find("bolt") != std::string::npos) return true;
    return false;
}

class PrintRules : public ::testing::Test {
protected:
    void TearDown() override {
        platform::symbols::clearMissing();
        (void)platform::Defaults::standard().remove("batteryStackLabel");
    }
};

} // namespace

TEST_F(PrintRules, TheGlyphLadder) {
    const struct {
        int percent;
        const char* first;
    } ladder[] = {{100, "battery.100percent"}, {85, "battery.100percent"}, {84, "battery.75percent"}, {80, "battery.75percent"},
                  {50, "battery.50percent"},   {20, "battery.25percent"},  {10, "battery.25percent"}, {9, "battery.0percent"},
                  {3, "battery.0percent"},     {-4, "battery.0percent"}};
    for (const auto& l : ladder) EXPECT_EQ(BatteryGlyph::candidates(l.percent, false).front(), l.first) << l.percent;
    for (const auto& n : BatteryGlyph::candidates(3, false)) EXPECT_EQ(n.find("battery.100"), std::string::npos);
    EXPECT_EQ(BatteryGlyph::candidates(3, false).back(), "battery.25");
    for (int p : {0, 50, 100}) EXPECT_TRUE(anyBolt({BatteryGlyph::candidates(p, true), "", false}));
    for (int p : {0, 10, 30, 55, 80, 100}) EXPECT_TRUE(BatteryGlyph::resolve(p, false)) << p;
    const auto img = BatteryGlyph::resolve(42, true);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->accessibilityDescription(), "Battery 42%");

    for (int p : {3, 80, 100})
        for (const auto& n : BatteryGlyph::candidates(p, false)) platform::symbols::markMissing(n);
    for (const auto& n : BatteryGlyph::candidates(0, true)) platform::symbols::markMissing(n);
    for (auto [p, c] : {std::pair{3, false}, {80, false}, {30, true}}) {
        const auto fallback = BatteryGlyph::resolve(p, c);
        ASSERT_TRUE(fallback);
        EXPECT_EQ(fallback->accessibilityDescription(), "Battery");
    }
    platform::symbols::markMissing("battery.50");
    EXPECT_EQ(BatteryGlyph::resolve(80, false), std::nullopt);
    for (auto [m, text] : {std::pair{252, "4:12"}, {65, "1:05"}, {9, "0:09"}, {0, "0:00"}})
        EXPECT_EQ(BatteryGlyph::timeText(m), text);
}

TEST_F(PrintRules, TheStateOfAReading) {
    using S = PowerState;
    EXPECT_EQ(BatteryMenubarConfig::state(charging(40)), S::charging);
    EXPECT_EQ(BatteryMenubarConfig::state({.percent = 40, .isCharging = true}), S::charging) << "charging wins over unplugged";
    EXPECT_EQ(BatteryMenubarConfig::state(draining(40)), S::draining);
    EXPECT_EQ(BatteryMenubarConfig::state(full()), S::charged);
    EXPECT_EQ(BatteryMenubarConfig::state(held(80)), S::paused);
}

TEST_F(PrintRules, TheCompositionRule) {
    const ItemComposition def = BatteryPresets::preset(BatteryPresets::defaultID)->composition;
    const ItemComposition quiet = BatteryPresets::preset("quiet-on-power")->composition;
    const auto text = [](const MacBattery& m, const ItemComposition& c, HeldStyle h = HeldStyle::plugNumber) {
        return BatteryMenubarConfig::resolve(m, c, h).text;
    };
    EXPECT_EQ(BatteryMenubarConfig::resolve(full(), def), (Config{{"battery.100percent", "battery.100"}, "", false}));
    for (HeldStyle h : BatteryLook::allHeldStyles) {
        const Config s = BatteryMenubarConfig::resolve(held(80), def, h);
        EXPECT_EQ(s.text, BatteryLook::showsNumber(h) ? " 80%" : "") << BatteryLook::rawValue(h);
        EXPECT_FALSE(s.symbolCandidates.empty());
        EXPECT_FALSE(s.pauseMarker);
    }
    EXPECT_EQ(BatteryMenubarConfig::resolve(held(80), ItemComposition({E::percent}), HeldStyle::plug),
              (Config{{}, " 80%", false})) << "without an icon the held rule does not apply";
    EXPECT_EQ(BatteryMenubarConfig::resolve(charging(52), ItemComposition({E::icon})).text, "");
    EXPECT_EQ(BatteryMenubarConfig::resolve(draining(80), ItemComposition({E::percent})), (Config{{}, " 80%", false}));
    EXPECT_EQ(text(draining(80), ItemComposition({E::label, E::percent})), " BAT 80%");
    EXPECT_EQ(text(draining(80), ItemComposition({E::percent, E::label})), " 80% BAT");
    EXPECT_EQ(text(draining(80), ItemComposition({E::percent, E::spacer, E::percent})), " 80%   80%");
    EXPECT_EQ(text(draining(64), ItemComposition({E::icon, E::timeRemaining})), " 64%");
    EXPECT_EQ(text(charging(44), ItemComposition({E::icon, E::timeRemaining})), " 44%");
    EXPECT_EQ(text(charging(44), ItemComposition({E::icon, E::percent, E::timeRemaining})), " 44%");
    EXPECT_EQ(text(draining(44, 142), ItemComposition({E::icon, E::percent, E::timeRemaining})), " 44% 2:22");
    EXPECT_FALSE(BatteryMenubarConfig::resolve(draining(44), ItemComposition({E::icon, E::pauseMark})).pauseMarker);
    EXPECT_TRUE(BatteryMenubarConfig::resolve(held(80), BatteryPresets::preset("percent-hold")->composition).pauseMarker);
    EXPECT_EQ(BatteryMenubarConfig::resolve(held(80), ItemComposition(BarElements{})), Config{});
    EXPECT_EQ(text(charging(52), quiet), "");
    EXPECT_EQ(text(draining(52, 142), quiet), " 52%");

    // The time element means the time to full while charging, never the
    // estimate to empty.
    MacBattery both = charging(44, 95);
    both.minutesRemaining = 300;
    EXPECT_EQ(text(both, ItemComposition({E::icon, E::timeRemaining})), " 1:35");
    both.minutesToFull.reset();
    EXPECT_EQ(text(both, ItemComposition({E::icon, E::timeRemaining})), " 44%");

    ASSERT_TRUE(platform::Defaults::standard().set("batteryStackLabel", platform::Value("")));
    EXPECT_EQ(text(draining(80), ItemComposition({E::label, E::percent})), " 80%") << "an empty tag prints nothing";
    EXPECT_EQ(text(held(80), ItemComposition({E::icon, E::label})), " 80%");
}

TEST_F(PrintRules, TheSwitchRuleAndTheDefaultDesignAgree) {
    using BatteryMenubarConfig::resolve;
    const MacBattery charge = charging(44, 142), drain = draining(80, 142);
    EXPECT_EQ(resolve(charge, true, true, true).text, " 44%");
    EXPECT_TRUE(anyBolt(resolve(charge, true, true, true)));
    EXPECT_EQ(resolve(charge, true, true, false).text, " 2:22");
    for (bool plugged : {true, false}) {
        const Config s = resolve(drain, true, true, plugged);
        EXPECT_EQ(s.text, " 2:22");
        EXPECT_FALSE(anyBolt(s));
    }
    EXPECT_EQ(resolve(drain, false, true, true), (Config{BatteryGlyph::candidates(80, false), " 80%", false}));
    EXPECT_EQ(resolve(full(), true, true, true), (Config{{"battery.100percent", "battery.100"}, " 100%", false}));
    EXPECT_EQ(resolve(full(), true, true, false).text, "");
    const Config hold = resolve(held(80), true, true, true);
    EXPECT_TRUE(hold.pauseMarker && anyBolt(hold));
    EXPECT_EQ(hold.text, " 80%");
    EXPECT_EQ(resolve(charging(44), true, true, true).text, " 44%");
    EXPECT_EQ(resolve(draining(80), false, false, false).text, "");

    const ItemComposition def = BatteryPresets::preset(BatteryPresets::defaultID)->composition;
    for (const MacBattery& m : {charge, drain})
        EXPECT_EQ(BatteryMenubarConfig::resolve(m, def), resolve(m, true, true, true)) << m.stateText();
}
