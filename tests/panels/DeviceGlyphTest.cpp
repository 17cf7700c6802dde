// The app's own drawn accessory glyph and the system symbols beside it.
#include <functional>

#include <gtest/gtest.h>

#include "Orvelline/panels/DeviceGlyph.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/ui/ImageView.hpp"

using namespace orv;

namespace {

// The alpha at a point of the glyph's own 10-unit space, from a bitmap at
// scale 8 of an image `h` points tall (y up in the space, rows top down).
double alphaAtUnits(const platform::Bitmap& bitmap, double h, double ux, double uy) {
    const auto px = bitmap.pixels();
    const double perUnit = h / 10 * 8;
    const int x = int(ux * perUnit), y = int(px.height - uy * perUnit);
    return px.at(x, y)[3] / 255.0;
}

} // namespace

TEST(DeviceGlyph, TheClipOnMicrophoneIsDrawnToSize) {
    const auto mic = DeviceGlyph::image(DeviceGlyph::clipMic, 9.5, platform::FontWeight::Semibold, "accessory");
    ASSERT_TRUE(mic);
    EXPECT_DOUBLE_EQ(mic->size().width, 8.55);
    EXPECT_DOUBLE_EQ(mic->size().height, 9.5);
    EXPECT_TRUE(mic->isTemplate());
    EXPECT_EQ(mic->accessibilityDescription(), "accessory");
    const auto plain = DeviceGlyph::image(DeviceGlyph::clipMic);
    ASSERT_TRUE(plain);
    EXPECT_DOUBLE_EQ(plain->size().width, 11.7);
    EXPECT_DOUBLE_EQ(plain->size().height, 13);

    const auto bitmap = mic->rasterize(8);
    ASSERT_TRUE(bitmap);
    const struct {
        double x, y, alpha;
        const char* what;
    } probes[] = {
        {4.5, 4.4, 1, "the capsule is ink"},
        {4.5, 5.75, 0, "the ring above the capsule is a hole"},
        {3.15, 4.4, 0, "the ring beside it is a hole"},
        {1.5, 1.0, 1, "the body is ink"},
        {4.5, 8.0, 0, "the gap under the clip is clear"},
        {4.5, 9.05, 1, "the clip is ink"},
        {0.2, 4.0, 0, "left of the body is clear"},
    };
    for (const auto& p : probes) EXPECT_NEAR(alphaAtUnits(*bitmap, 9.5, p.x, p.y), p.alpha, 0.05) << p.what;
}

TEST(DeviceGlyph, NamesItDoesNotDrawGoToTheSystem) {
    for (const char* other : {"Orvelline.mic.pod.clip", "orvelline.mic.pod.clip ", "orvelline.mic", "headphones"})
        EXPECT_FALSE(DeviceGlyph::isDrawn(other)) << other;
    EXPECT_TRUE(DeviceGlyph::isDrawn(DeviceGlyph::clipMic));

    const auto unconfigured = DeviceGlyph::image("headphones");
    const auto configured = DeviceGlyph::image("headphones", 9.5, platform::FontWeight::Semibold);
    ASSERT_TRUE(unconfigured && configured);
    EXPECT_EQ(unconfigured->size(), platform::symbols::symbol("headphones")->size());
    EXPECT_EQ(configured->size(), platform::symbols::symbol("headphones", 9.5, platform::FontWeight::Semibold)->size());
    EXPECT_NE(unconfigured->size(), configured->size());
    EXPECT_EQ(DeviceGlyph::image("no.such.symbol.exists.anywhere"), std::nullopt);
    EXPECT_EQ(DeviceGlyph::image("Orvelline.mic.pod.clip", 9.5), std::nullopt);
}

TEST(DeviceGlyph, AThreeAcrossHeroDrawsTheMicrophone) {
    Panel::HeroSide mic;
    mic.symbol = DeviceGlyph::clipMic;
    mic.name = "DJI Mic 3";
    mic.value = "60";
    mic.caption = "Connected";
    auto hero = Panel::triHero({mic}, Panel::width);
    const platform::ui::ImageView* glyph = nullptr;
    std::function<void(platform::ui::View&)> find = [&](platform::ui::View& v) {
        if (auto* iv = dynamic_cast<platform::ui::ImageView*>(&v)) glyph = iv;
        for (auto& s : v.subviews()) find(*s);
    };
    find(*hero);
    ASSERT_NE(glyph, nullptr) << "the hero shows a glyph for the microphone";
    ASSERT_TRUE(glyph->image());
    EXPECT_TRUE(glyph->image()->isTemplate());
}
