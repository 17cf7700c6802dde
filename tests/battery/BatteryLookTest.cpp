// The battery item's look settings, the low-charge accent and the state tint.
#include <gtest/gtest.h>

#include "Orvelline/battery/BatteryLook.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Appearance.hpp"

using namespace orv;
using namespace orv::BatteryLook;
using platform::Value;

namespace {

class LookSettings : public ::testing::Test {
protected:
    void TearDown() override {
        for (const char* k : {"batteryLayout", "batteryIconStyle", "batteryHeldStyle", "batteryStackLabel",
                              "batteryLowAccent", "batteryLowPercent", "batteryClamshellMark"})
            (void)platform::Defaults::standard().remove(k);
        stateTintEnabled() = true;
    }
    static void set(const char* key, const Value& v) { ASSERT_TRUE(platform::Defaults::standard().set(key, v)); }
    static std::optional<platform::RGBA> rgb(const std::optional<platform::Color>& c, const platform::Appearance& a) {
        return c ? c->resolve(a) : std::nullopt;
    }
};

} // namespace

TEST_F(LookSettings, GettersFallBackToTheDefaults) {
    EXPECT_EQ(layout(), Layout::column);
    EXPECT_EQ(iconStyle(), IconStyle::system);
    EXPECT_EQ(heldStyle(), HeldStyle::plugNumber);
    EXPECT_EQ(stackLabel(), "BAT");
    EXPECT_TRUE(lowAccent() && showsClamshellMark());
    EXPECT_EQ(lowPercent(), 20);

    for (const char* raw : {"Column", "sideways"}) {
        set("batteryLayout", Value(raw));
        EXPECT_EQ(layout(), Layout::column) << raw;
    }
    set("batteryLayout", Value("inline"));
    EXPECT_EQ(layout(), Layout::inline_);
    set("batteryIconStyle", Value("Exact"));
    EXPECT_EQ(iconStyle(), IconStyle::system);
    set("batteryIconStyle", Value("exact"));
    EXPECT_EQ(iconStyle(), IconStyle::exact);
    set("batteryHeldStyle", Value("full"));
    EXPECT_EQ(heldStyle(), HeldStyle::full);
    set("batteryLowAccent", Value("no"));
    EXPECT_TRUE(lowAccent()) << "not a boolean";
    for (auto [stored, read] : {std::pair{80, 60}, {2, 5}, {7, 7}}) {
        set("batteryLowPercent", Value(stored));
        EXPECT_EQ(lowPercent(), read) << stored;
    }
    set("batteryLowPercent", Value("30"));
    EXPECT_EQ(lowPercent(), 20);

    std::vector<std::string_view> layouts;
    for (Layout l : allLayouts) layouts.push_back(rawValue(l));
    EXPECT_EQ(layouts, (std::vector<std::string_view>{"column", "tagOverNumber", "inline", "columnReversed", "inGlyph",
                                                      "numberOnly", "stacked"}));
    EXPECT_EQ(allHeldStyles.front(), HeldStyle::plugNumber) << "the picker opens on the default";
}

TEST_F(LookSettings, TheTag) {
    const struct {
        const char* stored;
        const char* label;
    } cases[] = {
        {"  Battery\t", "Batter"}, {"", ""}, {" \t ", ""}, {"PWR", "PWR"}, {"\nBAT", "\nBAT"},
        {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"},
        {"\U0001F50B\U0001F50B\U0001F50B\U0001F50B\U0001F50B\U0001F50B\U0001F50B", "\U0001F50B\U0001F50B\U0001F50B\U0001F50B\U0001F50B\U0001F50B"},
    };
    for (const auto& c : cases) {
        set("batteryStackLabel", Value(c.stored));
        EXPECT_EQ(stackLabel(), c.label) << c.stored;
    }
    set("batteryStackLabel", Value(""));
    EXPECT_EQ(tagChoiceTitle(), "Off");
    EXPECT_EQ(tagValue("Off"), "");
    EXPECT_EQ(tagValue("BATT"), "BATT");
    EXPECT_EQ(tagChoices(), (std::vector<std::string>{"BAT", "BATT", "PWR", "Off"}));
}

TEST_F(LookSettings, HeldStyles) {
    for (HeldStyle s : allHeldStyles) {
        EXPECT_EQ(showsNumber(s), s == HeldStyle::plugNumber || s == HeldStyle::levelNumber);
        EXPECT_EQ(drawsPlug(s), s == HeldStyle::plugNumber || s == HeldStyle::plug);
        EXPECT_EQ(glyphPercent(s, 80), s == HeldStyle::full ? 100 : 80);
        EXPECT_EQ(heldStyleNamed(rawValue(s)), s);
    }
}

TEST_F(LookSettings, TheLowChargeAccent) {
    const auto aqua = platform::Appearance::aqua();
    const auto red = platform::Color::systemRed().resolve(aqua), orange = platform::Color::systemOrange().resolve(aqua);
    const auto at = [&](int p, bool charging) { return rgb(accent(p, charging), aqua); };
    EXPECT_EQ(at(90, false), std::nullopt);
    EXPECT_EQ(at(12, false), orange);
    EXPECT_EQ(at(4, false), red);
    EXPECT_EQ(at(4, true), std::nullopt);
    EXPECT_EQ(at(10, false), red);
    EXPECT_EQ(at(11, false), orange);
    EXPECT_EQ(at(20, false), orange);
    set("batteryLowPercent", Value(7));
    EXPECT_EQ(at(5, false), red);
    EXPECT_EQ(at(6, false), orange);
    EXPECT_EQ(at(7, false), orange);
    EXPECT_EQ(at(8, false), std::nullopt);
    set("batteryLowAccent", Value(false));
    EXPECT_EQ(at(3, false), std::nullopt);
}

TEST_F(LookSettings, TheStateTintAndItsColours) {
    const auto dark = platform::Appearance::darkAqua(), light = platform::Appearance::aqua();
    const auto px = [](int r, int g, int b) { return platform::RGBA{r / 255.0, g / 255.0, b / 255.0, 1}; };
    EXPECT_EQ(chargingBlue().resolve(dark), px(133, 183, 235));
    EXPECT_EQ(chargingBlue().resolve(light), px(24, 95, 165));
    EXPECT_EQ(drainingMaroon().resolve(light), px(138, 46, 46));
    EXPECT_EQ(drainingMaroon().resolve(dark), px(232, 154, 154));

    const auto blue = chargingBlue().resolve(light), maroon = drainingMaroon().resolve(light);
    const auto tint = [&](MacBattery m) { return rgb(stateTint(m), light); };
    EXPECT_EQ(tint({.percent = 50, .isPluggedIn = true, .packWatts = -0.7}), maroon);
    EXPECT_EQ(tint({.percent = 50, .isCharging = true, .isPluggedIn = true, .packWatts = -0.4}), blue);
    EXPECT_EQ(tint({.percent = 50, .isPluggedIn = true, .packWatts = -0.4}), std::nullopt);
    EXPECT_EQ(tint({.percent = 50, .isCharging = true, .isPluggedIn = true}), blue);
    EXPECT_EQ(tint({.percent = 50, .packWatts = 0.6}), blue);
    EXPECT_EQ(tint({.percent = 50, .packWatts = -9}), std::nullopt);
    stateTintEnabled() = false;
    EXPECT_EQ(tint({.percent = 50, .isCharging = true, .isPluggedIn = true}), std::nullopt);
    EXPECT_FALSE(platform::Defaults::standard().get("batteryStateTint")) << "assigning it never writes the default";
}
