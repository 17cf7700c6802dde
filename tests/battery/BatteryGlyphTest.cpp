// The battery glyph drawn to the exact charge, measured on its pixels with
// the self test's instruments (a pixel is ink when its alpha is above 0.35,
// at the backing scale 2).
#include <gtest/gtest.h>

#include "Orvelline/battery/BatteryLook.hpp"
#include "Orvelline/battery/BatterySelfTest.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Symbols.hpp"

using namespace orv;
using namespace orv::BatteryLook;
using namespace orv::BatterySelfTest;
using platform::Image;
using platform::PixelData;

namespace {

class DrawnGlyph : public ::testing::Test {
protected:
    void TearDown() override {
        boltInverts() = true;
        heldConcept() = HeldConcept::current;
    }
};

} // namespace

TEST_F(DrawnGlyph, InkFollowsTheCharge) {
    const int empty = ink(fillGlyph(0, false, false)), third = ink(fillGlyph(36, false, false)),
              half = ink(fillGlyph(54, false, false)), full = ink(fillGlyph(100, false, false));
    EXPECT_GT(empty, 0) << "shell and cap";
    EXPECT_LT(empty, third);
    EXPECT_LT(third, half);
    EXPECT_LT(half, full);
    EXPECT_GT(ink(fillGlyph(1, false, false)), empty) << "1% still shows a sliver";
    EXPECT_GE(ink(fillGlyph(20, true, false)) - ink(fillGlyph(20, false, false)), 8) << "the bolt reads at a low charge";
    EXPECT_NE(ink(fillGlyph(100, true, false)), full);
    EXPECT_EQ(differingPixels(fillGlyph(150, false, false), fillGlyph(100, false, false)), 0);
    EXPECT_EQ(differingPixels(fillGlyph(-5, false, false), empty == 0 ? fillGlyph(1, false, false) : fillGlyph(0, false, false)), 0);
}

TEST_F(DrawnGlyph, TheBoltFlipsAgainstTheFillAtEveryCharge) {
    for (int p : {5, 30, 50, 64, 80, 90, 100}) EXPECT_GE(boltContrast(p, {25, 12}), 0.85) << p << "%";
    EXPECT_GE(boltContrast(80, {19, 9}), 0.85) << "the column size";
    boltInverts() = false;
    EXPECT_LT(boltContrast(64, {25, 12}), 0.85) << "a solid bolt disappears into the fill";
}

TEST_F(DrawnGlyph, HeldPictures) {
    const Image held80 = fillGlyph(80, false, true), idle80 = fillGlyph(80, false, false);
    EXPECT_GE(differingPixels(held80, idle80), 31);
    EXPECT_GE(differingPixels(held80, fillGlyph(80, true, false)), 31);
    EXPECT_EQ(differingPixels(held80, fillGlyph(100, false, true)), 0) << "the plug replaces the fill";
    EXPECT_GE(differingPixels(fillGlyph(8, false, true), fillGlyph(8, false, false)), 31);
    EXPECT_EQ(held80.size(), idle80.size());
    EXPECT_EQ(differingPixels(fillGlyph(80, true, true), fillGlyph(80, true, false)), 0) << "held and charging draws charging";

    // The held styles at 80%: plug, level and full.
    const auto style = [](HeldStyle s) { return fillGlyph(glyphPercent(s, 80), false, drawsPlug(s)); };
    const Image plug = style(HeldStyle::plug), level = style(HeldStyle::level), full = style(HeldStyle::full);
    EXPECT_GE(differingPixels(plug, level), 31);
    EXPECT_GE(differingPixels(level, full), 11);
    EXPECT_GE(differingPixels(plug, full), 31);

    std::vector<Image> concepts;
    for (HeldConcept c : allHeldConcepts) {
        heldConcept() = c;
        concepts.push_back(fillGlyph(50, false, true));
    }
    for (size_t i = 0; i < concepts.size(); ++i)
        for (size_t j = i + 1; j < concepts.size(); ++j)
            EXPECT_GT(differingPixels(concepts[i], concepts[j]), 0) << rawValue(allHeldConcepts[i]) << " / " << rawValue(allHeldConcepts[j]);
}

TEST_F(DrawnGlyph, TemplatesTintsAndCanvas) {
    EXPECT_TRUE(fillGlyph(50, false, false).isTemplate());
    EXPECT_FALSE(fillGlyph(50, false, false, {25, 12}, platform::Color::systemRed()).isTemplate());
    EXPECT_EQ(canvas(0, 12), (platform::Size{1, 12}));
    EXPECT_EQ(canvas(std::nan(""), -3), (platform::Size{1, 1}));
    EXPECT_EQ(canvas(INFINITY, 12), (platform::Size{1, 12}));
    EXPECT_EQ(canvas(25, 12), (platform::Size{25, 12}));
    EXPECT_EQ(fillGlyph(50, true, false, {0, 0}).size(), (platform::Size{1, 1}));
    const platform::Rect r = boltRect({25, 12});
    EXPECT_NEAR(r.minX(), 7.18, 1e-9);
    EXPECT_NEAR(r.size.width, 8.64, 1e-9);
}

TEST_F(DrawnGlyph, TheNumberInsideStepsDownUntilItFits) {
    const NumberFit idle = numberInGlyphFit(39, false, false), charging = numberInGlyphFit(39, true, false),
                    held = numberInGlyphFit(39, false, true);
    EXPECT_NEAR(idle.box.size.width - charging.box.size.width, 6.132, 1e-9);
    EXPECT_EQ(charging.box, held.box);
    EXPECT_EQ(idle.pointSize, 9);
    EXPECT_EQ(numberInGlyphFit(100, false, false).pointSize, 9);
    const NumberFit tight = numberInGlyphFit(100, true, false);
    EXPECT_LE(tight.pointSize, 9);
    EXPECT_GE(tight.pointSize, 6);
    EXPECT_EQ(std::fmod(tight.pointSize, 0.5), 0);
    const Image img = numberInGlyph(100, true, false);
    EXPECT_EQ(img.size(), (platform::Size{27, 13}));
    EXPECT_TRUE(img.isTemplate());
    EXPECT_GT(differingPixels(numberInGlyph(39, false, false), numberInGlyph(72, false, false)), 0);
}

TEST_F(DrawnGlyph, ASheetToLookAt) {
    // Every run leaves the glyphs at 4x in <build>/battery-renders.
    std::vector<Image> row;
    for (int p : {0, 8, 36, 54, 80, 100}) row.push_back(fillGlyph(p, false, false));
    for (int p : {8, 36, 80}) row.push_back(fillGlyph(p, true, false));
    for (HeldConcept c : allHeldConcepts) {
        heldConcept() = c;
        row.push_back(fillGlyph(54, false, true));
    }
    row.push_back(numberInGlyph(39, false, false));
    row.push_back(numberInGlyph(100, true, false));
    auto sheet = Image::withHandler({double(row.size()) * 32, 16}, false, [&](platform::Context& ctx, const platform::Rect&) {
        for (size_t i = 0; i < row.size(); ++i) ctx.drawImage(row[i], {i * 32.0 + 2, 2, row[i].size().width, row[i].size().height});
        return true;
    });
    auto bitmap = sheet->rasterize(4);
    ASSERT_TRUE(bitmap);
    const std::string dir = std::string(ORV_BINARY_DIR) + "/battery-renders";
    platform::fs::makeDirs(dir, 0700);
    EXPECT_TRUE(bitmap->writePNG(dir + "/glyphs.png"));
}
