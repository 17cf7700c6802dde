// The Bluetooth item's bar pictures in each style, on fixed readings.
#include <gtest/gtest.h>

#include "Orvelline/battery/BatterySelfTest.hpp"
#include "Orvelline/bluetooth/BluetoothItem.hpp"
#include "Orvelline/bluetooth/BluetoothLook.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Symbols.hpp"

using namespace orv;
using namespace orv::BluetoothLook;
using BatterySelfTest::differingPixels;

namespace {

BTPeer lookPeer(std::string name, std::optional<std::string> minor, std::optional<int> level) {
    return {.name = std::move(name), .address = "02:00:00:00:00:01", .minorType = std::move(minor), .connected = true,
            .level = level};
}

BluetoothSnapshot lookReading(std::optional<bool> power, std::vector<BTPeer> connected) {
    return {.powerOn = power, .connected = std::move(connected), .paired = {}};
}

const BTPeer lookMic = lookPeer("DJI Mic 3 TX-bbc205", "Headset", 70);
const BTPeer lookMouse = lookPeer("Magic Mouse", "Mouse", 42);
const BTPeer lookBuds = lookPeer("AirPods Pro", "Headphones", 88);
const BTPeer lookPhone = lookPeer("Test User\u2019s iPhone", std::nullopt, std::nullopt);

bool samePicture(const std::optional<platform::Image>& a, const platform::Image& b) {
    return a && a->size() == b.size() && differingPixels(*a, b) == 0;
}

double peakAlpha(const platform::Image& image) {
    const auto px = image.rasterize(2)->pixels();
    int peak = 0;
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) peak = std::max<int>(peak, px.alphaAt(x, y));
    return peak / 255.0;
}

} // namespace

TEST(BluetoothLook, OffDrawsTheSlashedSymbolButQuietDrawsNothing) {
    const auto off = lookReading(false, {lookMic, lookMouse});
    for (BarStyle s : allStyles) {
        const auto img = image(off, s);
        if (s == BarStyle::quiet) EXPECT_FALSE(img);
        else EXPECT_TRUE(samePicture(img, rune(true))) << rawValue(s);
    }
    EXPECT_FALSE(samePicture(rune(true), rune(false))) << "the slash shows";
}

TEST(BluetoothLook, CountedCountsEveryConnectedDevice) {
    const auto phone = image(lookReading(true, {lookPhone}), BarStyle::counted);
    ASSERT_TRUE(phone);
    EXPECT_TRUE(samePicture(phone, withCount(rune(false), 1, lookReading(true, {lookPhone}))));
    EXPECT_GT(phone->size().width, rune(false).size().width);
    const auto nothing = image(lookReading(true, {}), BarStyle::counted);
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->size(), rune(false).size());
    const double peak = peakAlpha(*nothing);
    EXPECT_GT(peak, 0.2);
    EXPECT_LT(peak, 0.5) << "dimmed to 35 %";
    EXPECT_TRUE(samePicture(image(lookReading(std::nullopt, {lookPhone}), BarStyle::counted), *phone))
        << "an unknown power state counts like on";
}

TEST(BluetoothLook, RuneAndQuietShowALowCharge) {
    auto at = [](int level) { return lookReading(true, {lookPeer("Magic Mouse", "Mouse", level)}); };
    EXPECT_TRUE(samePicture(image(at(20), BarStyle::rune), rune(false))) << "20 is not low";
    EXPECT_TRUE(samePicture(image(at(19), BarStyle::rune), withNumber(rune(false), "19%", at(19))));
    EXPECT_GT(image(at(19), BarStyle::rune)->size().width, rune(false).size().width + 10);
    EXPECT_FALSE(image(lookReading(true, {lookPhone}), BarStyle::quiet)) << "a phone alone shows nothing";
    const auto quiet19 = image(at(19), BarStyle::quiet), quiet20 = image(at(20), BarStyle::quiet);
    ASSERT_TRUE(quiet19 && quiet20);
    EXPECT_GT(quiet19->size().width, quiet20->size().width + 10) << "the charge joins the device under 20";
}

TEST(BluetoothLook, StackedAndSideBySide) {
    const auto two = lookReading(true, {lookMic, lookMouse}), three = lookReading(true, {lookBuds, lookMic, lookMouse});
    const auto stackedTwo = image(two, BarStyle::stacked), stackedThree = image(three, BarStyle::stacked);
    ASSERT_TRUE(stackedTwo && stackedThree);
    EXPECT_GT(stackedThree->size().width, stackedTwo->size().width + 6) << "+1 for the third";
    EXPECT_TRUE(stackedThree->isTemplate());
    const auto silent = lookReading(true, {lookMic, lookPeer("Magic Keyboard", "Keyboard", std::nullopt)});
    EXPECT_TRUE(samePicture(image(silent, BarStyle::stacked), image(silent))) << "a device without a level: side by side";
    EXPECT_TRUE(samePicture(image(three, BarStyle::inline_), image(three)));
    EXPECT_GT(image(three).size().width, image(two).size().width + 10) << "the +1 piece";
    EXPECT_EQ(image(three).size().height, height);
}

TEST(BluetoothLook, TheStoredStyle) {
    auto& defaults = platform::Defaults::standard();
    struct PutBack {
        ~PutBack() { (void)platform::Defaults::standard().remove(styleKey); }
    } putBack;
    EXPECT_EQ(style(), BarStyle::counted) << "missing";
    const std::pair<const char*, BarStyle> cases[] = {
        {"rune", BarStyle::rune}, {"inline", BarStyle::inline_}, {"sideways", BarStyle::counted}, {"", BarStyle::counted}};
    for (const auto& [raw, want] : cases) {
        ASSERT_TRUE(defaults.set(styleKey, platform::Value(raw)));
        EXPECT_EQ(style(), want) << raw;
    }
    ASSERT_TRUE(defaults.set(styleKey, platform::Value(3)));
    EXPECT_EQ(style(), BarStyle::counted) << "not a text";
}

TEST(BluetoothLook, SpokenReading) {
    EXPECT_EQ(accessibilityText(lookReading(false, {lookMic})), "Bluetooth off");
    EXPECT_EQ(accessibilityText(lookReading(true, {})), "Bluetooth on, nothing connected");
    EXPECT_EQ(accessibilityText(lookReading(std::nullopt, {lookMic, lookPhone})),
              "Bluetooth: DJI Mic 3 TX-bbc205 70%, Test User\u2019s iPhone");
    EXPECT_EQ(image(lookReading(true, {lookMic})).accessibilityDescription(), "Bluetooth: DJI Mic 3 TX-bbc205 70%");
}

TEST(BluetoothLook, TheDrawnRuneStandsInForTheSystemGlyph) {
    ASSERT_TRUE(appleGlyph(false));
    EXPECT_EQ(appleGlyph(false)->accessibilityDescription(), "Bluetooth");
    EXPECT_EQ(appleGlyph(true)->accessibilityDescription(), "Bluetooth off");
    platform::symbols::setPrivateGlyphsPresent(false);
    struct PutBack {
        ~PutBack() { platform::symbols::setPrivateGlyphsPresent(true); }
    } putBack;
    EXPECT_FALSE(appleGlyph(false));
    EXPECT_TRUE(samePicture(rune(false), drawnRune(false)));
    EXPECT_EQ(rune(true).size(), (platform::Size{12, 22}));
    EXPECT_GT(differingPixels(drawnRune(true), drawnRune(false)), 0);
}

TEST(BluetoothLook, InkBounds) {
    auto bar = [](double x, double w) {
        return *platform::Image::withHandler({20, 10}, false, [=](platform::Context& ctx, const platform::Rect&) {
            ctx.setFillColor(platform::Color::black());
            ctx.fillRect({x, 2, w, 6});
            return true;
        });
    };
    const Ink ink = inkBounds(bar(3, 5));
    EXPECT_DOUBLE_EQ(ink.minX, 3);
    EXPECT_DOUBLE_EQ(ink.width, 5);
    const Ink none = inkBounds(bar(0, 0));
    EXPECT_DOUBLE_EQ(none.minX, 0);
    EXPECT_DOUBLE_EQ(none.width, 20) << "nothing inked: the whole width";
}

TEST(BluetoothItem, SelfTestPasses) {
    std::vector<std::pair<bool, std::string>> lines;
    BluetoothItem::selfTest([&](bool ok, const std::string& label) { lines.emplace_back(ok, label); });
    ASSERT_EQ(lines.size(), 16u);
    for (const auto& [ok, label] : lines) EXPECT_TRUE(ok) << label;
    EXPECT_EQ(lines.front().second, "bluetooth: the default bar style is the Bluetooth symbol with a connected count");
    EXPECT_EQ(lines.back().second, "bluetooth: the power link reads do=power&on=0");
}
