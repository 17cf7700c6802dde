// The symbol chosen for an accessory, and its fallbacks when the system
// lacks a name.
#include <gtest/gtest.h>

#include "Orvelline/battery/BatteryReading.hpp"
#include "Orvelline/panels/DeviceGlyph.hpp"
#include "platform/graphics/Symbols.hpp"

using namespace orv;

namespace {

BTDevice accessory(std::string name, std::optional<int> main, std::optional<int> left = {},
                   std::optional<int> right = {}, std::optional<std::string> category = {}) {
    BTDevice d;
    d.name = std::move(name);
    d.main = main;
    d.left = left;
    d.right = right;
    d.category = std::move(category);
    return d;
}

class AccessorySymbols : public ::testing::Test {
protected:
    void TearDown() override { platform::symbols::clearMissing(); }
};

} // namespace

TEST_F(AccessorySymbols, NameRulesComeBeforeTheKind) {
    const struct {
        BTDevice d;
        std::string symbol;
    } cases[] = {
        {accessory("Test User\u2019s AirPods Pro 3", 80), "airpods.pro"},
        {accessory("AirPods Max", 80), "airpods.max"},
        {accessory("AirPods 4", {}, 80, 80), "airpods"},
        {accessory("AirPods Pro 3 Case", 70), "airpods.pro.chargingcase.wireless.fill"},
        {accessory("AirPods Case", 70), "airpods.chargingcase.wireless.fill"},
        {accessory("Beats Fit Pro", 80), "headphones"},
        {accessory("Beats Studio Buds", {}, 70, 72), "earbuds"},
        {accessory("Studio Headphones", {}, {}, 40), "earbuds"},
        {accessory("DJI Mic 3 TX", 60), DeviceGlyph::clipMic},
        {accessory("DJI Mic 3 TX-a1b2c3", 70, {}, {}, "Headset"), DeviceGlyph::clipMic},
        {accessory("RØDE Wireless GO II", 70), DeviceGlyph::clipMic},
        {accessory("Microsoft Mouse", 50), "magicmouse"},
        {accessory("Magic Keyboard", 50, {}, {}, "Mouse"), "keyboard"},
        {accessory("Magic Trackpad", 50), "trackpad"},
        {accessory("Apple Pencil", 50), "applepencil"},
        {accessory("Micron Speaker", 50), "dot.radiowaves.right"}, // "mic" only as a whole word
        {accessory("Lav-Mic", 50), DeviceGlyph::clipMic},
        {accessory("mic", 50), DeviceGlyph::clipMic},
        {accessory("Comic Speaker", 50), "dot.radiowaves.right"},
        {accessory("Mic2 Speaker", 50), "dot.radiowaves.right"},
        {accessory("\u00C9mic Speaker", 50), "dot.radiowaves.right"}, // a letter past ASCII joins the word
        {accessory("", 40, {}, {}, "Speaker"), "hifispeaker"},
        {accessory("", 40, {}, {}, "Loudspeaker"), "hifispeaker"},
        {accessory("", 40, {}, {}, "Gamepad"), "gamecontroller"},
        {accessory("", 40, {}, {}, "Joystick"), "gamecontroller"},
        {accessory("", 40, {}, {}, "Trackpad"), "trackpad"},
        {accessory("", 40, {}, {}, "headset"), "dot.radiowaves.right"}, // kinds compare exactly
        {accessory("Some Speaker", 40), "dot.radiowaves.right"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.d.symbolName(), c.symbol) << c.d.name << " / " << c.d.category.value_or("-");
        EXPECT_TRUE(DeviceGlyph::image(c.d.symbolName()).has_value()) << c.symbol;
    }
}

TEST_F(AccessorySymbols, FirstExistingFallsBackAlongItsList) {
    using platform::symbols::markMissing;
    const BTDevice proCase = accessory("AirPods Pro Case", 70), buds = accessory("Beats Studio Buds", {}, 7, 8),
                   pad = accessory("Magic Trackpad", 50), max = accessory("AirPods Max", 50);
    markMissing("airpods.pro.chargingcase.wireless.fill");
    EXPECT_EQ(proCase.symbolName(), "airpodspro.chargingcase.wireless.fill");
    markMissing("airpodspro.chargingcase.wireless.fill");
    EXPECT_EQ(proCase.symbolName(), "airpods.pro");
    markMissing("airpods.pro");
    EXPECT_EQ(proCase.symbolName(), "dot.radiowaves.right");
    markMissing("earbuds");
    EXPECT_EQ(buds.symbolName(), "airpodspro");
    markMissing("trackpad");
    EXPECT_EQ(pad.symbolName(), "rectangle.and.hand.point.up.left.fill");
    markMissing("airpods.max");
    EXPECT_EQ(max.symbolName(), "airpodsmax");
    EXPECT_EQ(BTDevice::firstExisting({}), "dot.radiowaves.right");
    EXPECT_EQ(BTDevice::airpodsSymbol("Galaxy Buds"), std::nullopt);
}
