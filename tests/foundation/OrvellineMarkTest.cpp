// The mark's geometry, checked on the pixels of rendered marks.
#include <gtest/gtest.h>

#include "Orvelline/foundation/OrvellineMark.hpp"
#include "platform/graphics/Context.hpp"

using namespace platform;

namespace {

// The mark in a 100 x 100 rect at 10 pixels a point.
PixelData render(bool closed, bool parted, Rect rect = {0, 0, 100, 100}, Size canvas = {100, 100}) {
    auto bm = Bitmap::make(canvas, 10);
    {
        Context ctx(*bm);
        orv::drawOrvellineMark(ctx, rect, Color::black(), closed, parted);
    }
    return bm->pixels();
}

int alphaAt(const PixelData& px, double x, double y) { return px.alphaAt(int(x * 10), int(y * 10)); }

} // namespace

TEST(OrvellineMark, StraightEdgesSitOnTheGrid) {
    auto px = render(false, false);
    for (double y : {16.0, 30.0, 50.0, 70.0, 84.0}) {
        EXPECT_EQ(alphaAt(px, 18.9, y), 255) << y;
        EXPECT_EQ(alphaAt(px, 18.7, y), 0) << y;
        EXPECT_EQ(alphaAt(px, 81.1, y), 255) << y;
        EXPECT_EQ(alphaAt(px, 81.3, y), 0) << y;
    }
    EXPECT_EQ(alphaAt(px, 19.5, 15.4), 0);
    EXPECT_EQ(alphaAt(px, 19.5, 84.6), 0);
}

TEST(OrvellineMark, DepthAndCentreLineByState) {
    auto open = render(false, false), parted = render(false, true), closed = render(true, false),
         both = render(true, true);
    // Open: a faint centre line at alpha 0.45, curtains a third of the way in.
    EXPECT_NEAR(alphaAt(open, 50, 50), 115, 2);
    EXPECT_NEAR(alphaAt(open, 50, 20), 115, 2); // the round cap reaches above 21.9
    EXPECT_EQ(alphaAt(open, 50, 18), 0);
    EXPECT_EQ(alphaAt(open, 29.5, 50), 255);
    EXPECT_EQ(alphaAt(open, 31.5, 50), 0);
    // Parted: a narrow gap at the centre, no line.
    EXPECT_EQ(alphaAt(parted, 50, 50), 0);
    EXPECT_EQ(alphaAt(parted, 41.5, 50), 255);
    EXPECT_EQ(alphaAt(parted, 43, 50), 0);
    // Closed: the curtains meet across the centre; closed wins over parted.
    EXPECT_EQ(alphaAt(closed, 50, 50), 255);
    EXPECT_EQ(closed, both);
    EXPECT_EQ(alphaAt(closed, 50, 25), 0); // no centre line
}

TEST(OrvellineMark, OriginShiftsTheShapeAndStateIsKept) {
    auto atOrigin = render(false, false, {0, 0, 100, 100}, {140, 130});
    auto shifted = render(false, false, {30, 20, 100, 100}, {140, 130});
    for (double y = 10; y < 90; y += 7)
        for (double x = 10; x < 90; x += 3) {
            EXPECT_EQ(alphaAt(atOrigin, x, y), alphaAt(shifted, x + 30, y + 20));
        }

    auto bm = Bitmap::make({20, 20}, 1);
    Context ctx(*bm);
    ctx.setFillColor(Color::srgb(0, 1, 0));
    ctx.setLineWidth(3);
    ctx.translate(2, 2);
    auto before = ctx.transform();
    orv::drawOrvellineMark(ctx, {0, 0, 10, 10}, Color::srgb(1, 0, 0), false, false);
    EXPECT_EQ(ctx.transform(), before);
    ctx.fillRect({12, 12, 4, 4});
    EXPECT_EQ(bm->pixels().at(15, 15), (std::array<uint8_t, 4>{0, 255, 0, 255}));
}

TEST(OrvellineMark, TemplateImageOfExactlyTheSide) {
    for (double side : {16.0, 18.0, 22.5, 100.0}) {
        auto img = orv::orvellineMark(side);
        ASSERT_TRUE(img);
        EXPECT_TRUE(img->isTemplate());
        EXPECT_EQ(img->size(), (Size{side, side}));
        auto px = img->rasterize(2)->pixels();
        EXPECT_EQ(px.width, int(std::ceil(side * 2)));
        auto curtain = px.at(int(px.width * 0.25), px.height / 2); // the left curtain, in black
        EXPECT_EQ(curtain, (std::array<uint8_t, 4>{0, 0, 0, 255}));
    }
    EXPECT_FALSE(orv::orvellineMark(0));
    EXPECT_FALSE(orv::orvellineMark(-5));
}
