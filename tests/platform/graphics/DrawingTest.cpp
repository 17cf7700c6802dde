// Bitmaps, paths, compositing, clips, transforms and images on real pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/Fs.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/PictureMemory.hpp"
#include "platform/graphics/RecordedBitmap.hpp"
#include "platform/graphics/Text.hpp"
#include "tests/platform/graphics/PixelHelpers.hpp"

using namespace platform;

namespace {

Bitmap canvas(double w, double h, double scale = 1) {
    auto bm = Bitmap::make({w, h}, scale);
    EXPECT_TRUE(bm);
    return *bm;
}

std::string scratchDir() {
    std::string d = fs::tempDir() + "graphics-test";
    fs::makeDirs(d, 0700);
    return d;
}

} // namespace

TEST(Bitmap, SizesScalesAndRefusals) {
    auto bm = Bitmap::make({22, 22});
    ASSERT_TRUE(bm);
    EXPECT_EQ(bm->pixelWidth(), 44);
    EXPECT_EQ(bm->scale(), 2);
    EXPECT_EQ(bm->pointSize(), (Size{22, 22}));
    EXPECT_EQ(Bitmap::make({10.25, 3}, 2)->pixelWidth(), 21);
    for (Size s : {Size{0, 10}, Size{10, -1}, Size{std::nan(""), 3}, Size{1e9, 1}})
        EXPECT_FALSE(Bitmap::make(s)) << s.width << "x" << s.height;
    EXPECT_FALSE(Bitmap::make({10, 10}, 0));
    Bitmap::injectAllocationFailure(true);
    EXPECT_FALSE(Bitmap::make({10, 10}));
    Bitmap::injectAllocationFailure(false);
    EXPECT_TRUE(Bitmap::make({10, 10}));
}

TEST(Bitmap, ReadBackIsStraightAlphaRGBA) {
    Bitmap bm = canvas(6, 4);
    {
        Context ctx(bm);
        ctx.setFillColor(Color::srgb(1, 0.8, 0));
        ctx.fillRect({0, 0, 2, 4});
        ctx.setFillColor(Color::srgb(1, 56 / 255.0, 60 / 255.0));
        ctx.fillRect({2, 0, 2, 4});
        ctx.setFillColor(Color::srgb(0, 0.8, 1, 0.5));
        ctx.fillRect({4, 0, 2, 4});
    }
    auto px = bm.pixels();
    EXPECT_EQ(px.at(0, 0), (orvtest::Px{255, 204, 0, 255}));
    EXPECT_EQ(px.at(3, 3), (orvtest::Px{255, 56, 60, 255}));
    // Half alpha: the colour comes back un-premultiplied (within rounding).
    auto half = px.at(5, 0);
    EXPECT_EQ(half[0], 0);
    EXPECT_NEAR(half[1], 204, 1);
    EXPECT_EQ(half[2], 255);
    EXPECT_EQ(half[3], 128);
    EXPECT_EQ(px.at(9, 9), (orvtest::Px{0, 0, 0, 0})); // outside
}

TEST(Bitmap, PngRoundTripAndFailedWrites) {
    Bitmap bm = canvas(8, 6, 2);
    {
        Context ctx(bm);
        ctx.setFillColor(Color::srgb(0.2, 0.4, 0.6, 0.75));
        ctx.fill(Path::ellipse({0, 0, 8, 6}));
    }
    std::string dir = scratchDir();
    std::string path = dir + "/out.png";
    ASSERT_TRUE(bm.writePNG(path));
    auto back = Bitmap::readPNG(path, 2);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pointSize(), (Size{8, 6}));
    EXPECT_EQ(back->pixels(), bm.pixels());

    // A folder that cannot be made, a symbolic link, a relative path when refused.
    std::string blocker = dir + "/file";
    ASSERT_TRUE(fs::writeAtomic(blocker, "x"));
    auto under = bm.writePNG(blocker + "/sub/out.png");
    EXPECT_FALSE(under);
    EXPECT_FALSE(under.error.empty());
    ::unlink((dir + "/link.png").c_str());
    ASSERT_EQ(::symlink(path.c_str(), (dir + "/link.png").c_str()), 0);
    EXPECT_FALSE(bm.writePNG(dir + "/link.png"));
    EXPECT_FALSE(bm.writePNG("relative.png", /*requireAbsolute=*/true));

    EXPECT_FALSE(Bitmap::fromPNGData("not a png at all"));
    EXPECT_FALSE(Bitmap::readPNG(dir + "/missing.png"));
    EXPECT_FALSE(Image::readPNG(blocker));
}

// A recorded picture's PNG is encoded a band of rows at a time: what it
// decodes to is the picture drawn whole, pixel for pixel, across the bands'
// seams (text, a blurred shadow, a gradient, a translucent shape), and an
// odd height ends in a short band.
TEST(Bitmap, ARecordedPicturesPngIsThePictureDrawnWhole) {
    auto recorded = recorded::make({150, 150.5}, 2);
    ASSERT_TRUE(recorded);
    {
        Context ctx(*recorded);
        ctx.fillLinearGradient(Path::rect({0, 0, 150, 150.5}), {0, 0}, {0, 150.5},
                               {{Color::srgb(0.9, 0.2, 0.1), 0}, {Color::srgb(0.1, 0.3, 0.9, 0.6), 1}});
        ctx.setShadow(Shadow{Color::srgb(0, 0, 0, 0.5), {0, 4}, 6});
        ctx.setFillColor(Color::srgb(1, 1, 1));
        ctx.fill(Path::ellipse({20, 40, 90, 45})); // across the seam at 64 points
        ctx.setShadow(std::nullopt);
        ctx.setFillColor(Color::srgb(0.2, 0.6, 0.3, 0.4));
        ctx.fillRect({60, 5, 80, 140});
        ctx.drawText(AttributedString("Seams 12:45 ☀︎", TextAttributes{.font = Font::system(26)}), Point{8, 50});
        ctx.drawText(AttributedString("gyp", TextAttributes{.font = Font::system(30)}), Point{8, 110});
    }
    auto png = recorded->pngData();
    ASSERT_TRUE(png);
    auto back = Bitmap::fromPNGData(*png, 2);
    ASSERT_TRUE(back);
    auto whole = recorded::rasterized(*recorded);
    ASSERT_TRUE(whole);
    EXPECT_EQ(back->pixelHeight(), 301);
    EXPECT_EQ(back->pixels(), whole->pixels());
}

TEST(Drawing, EvenOddFillLeavesTheHole) {
    Path ring = Path::rect({0, 0, 20, 20});
    ring.addRect({5, 5, 10, 10});
    for (auto rule : {FillRule::Winding, FillRule::EvenOdd}) {
        Bitmap bm = canvas(20, 20);
        {
            Context ctx(bm);
            ctx.fill(ring, rule);
        }
        auto px = bm.pixels();
        EXPECT_EQ(px.alphaAt(2, 2), 255);
        EXPECT_EQ(px.alphaAt(10, 10), rule == FillRule::EvenOdd ? 0 : 255);
        EXPECT_EQ(ring.contains({10, 10}, rule), rule == FillRule::Winding);
    }
}

TEST(Drawing, DashesCapsAndPhase) {
    auto runs = [](std::vector<double> dash, double phase, LineCap cap) {
        Bitmap bm = canvas(40, 4);
        {
            Context ctx(bm);
            ctx.setLineWidth(2);
            ctx.setLineCap(cap);
            ctx.setLineDash(dash, phase);
            ctx.stroke(Path::line({0, 2}, {40, 2}));
        }
        auto px = bm.pixels();
        std::string row;
        for (int x = 0; x < 40; ++x) row += px.alphaAt(x, 2) > 127 ? '#' : '.';
        return row;
    };
    EXPECT_EQ(runs({4, 4}, 0, LineCap::Butt), "####....####....####....####....####....");
    EXPECT_EQ(runs({4, 4}, 2, LineCap::Butt), "##....####....####....####....####....##");
    // Round caps reach one half-width past each dash end.
    EXPECT_EQ(runs({4, 4}, 0, LineCap::Round).substr(0, 8), "#####..#");
    EXPECT_EQ(runs({}, 0, LineCap::Butt), std::string(40, '#'));
    // Bad dashes turn dashing off instead of breaking the context.
    EXPECT_EQ(runs({0, 0}, 0, LineCap::Butt), std::string(40, '#'));
    EXPECT_EQ(runs({-1, 3}, 0, LineCap::Butt), std::string(40, '#'));
}

TEST(Drawing, CompositingModes) {
    auto base = [] {
        Bitmap bm = canvas(20, 10);
        Context ctx(bm);
        ctx.setFillColor(Color::srgb(0, 0, 1));
        ctx.fillRect({0, 0, 10, 10});
        return bm;
    };
    {   // destination-out punches a hole
        Bitmap bm = base();
        {
            Context ctx(bm);
            ctx.setCompositeOp(CompositeOp::DestinationOut);
            ctx.fill(Path::rect({2, 2, 4, 4}));
        }
        auto px = bm.pixels();
        EXPECT_EQ(px.alphaAt(3, 3), 0);
        EXPECT_EQ(px.alphaAt(8, 8), 255);
    }
    {   // source-atop recolours only what is there
        Bitmap bm = base();
        {
            Context ctx(bm);
            ctx.setCompositeOp(CompositeOp::SourceAtop);
            ctx.setFillColor(Color::srgb(1, 0, 0));
            ctx.fillRect({5, 0, 15, 10});
        }
        auto px = bm.pixels();
        EXPECT_EQ(px.at(2, 5), (orvtest::Px{0, 0, 255, 255}));
        EXPECT_EQ(px.at(7, 5), (orvtest::Px{255, 0, 0, 255}));
        EXPECT_EQ(px.alphaAt(15, 5), 0);
    }
    {   // destination-in keeps the shape only; outside the shape is left alone
        Bitmap bm = base();
        {
            Context ctx(bm);
            ctx.setCompositeOp(CompositeOp::DestinationIn);
            ctx.setFillColor(Color::srgb(0, 0, 0, 0.5));
            ctx.fillRect({0, 0, 5, 10});
        }
        auto px = bm.pixels();
        EXPECT_NEAR(px.alphaAt(2, 5), 128, 1);
        EXPECT_EQ(px.alphaAt(8, 5), 255);
    }
    {   // copy replaces, even with transparency
        Bitmap bm = base();
        {
            Context ctx(bm);
            ctx.setCompositeOp(CompositeOp::Copy);
            ctx.setFillColor(Color::clear());
            ctx.fillRect({0, 0, 5, 10});
        }
        auto px = bm.pixels();
        EXPECT_EQ(px.alphaAt(2, 5), 0);
        EXPECT_EQ(px.alphaAt(8, 5), 255);
    }
}

TEST(Drawing, ClipTransformAndSaveRestore) {
    Bitmap bm = canvas(40, 40);
    {
        Context ctx(bm);
        ctx.save();
        ctx.translate(10, 10);
        ctx.scale(2, 2);
        ctx.clipToRect({0, 0, 5, 5}); // (10,10)-(20,20) on the target
        EXPECT_EQ(ctx.clipBounds(), (Rect{0, 0, 5, 5}));
        ctx.setFillColor(Color::srgb(1, 0, 0));
        ctx.fillRect({-100, -100, 1000, 1000});
        ctx.restore();
        EXPECT_EQ(ctx.transform(), AffineTransform::identity());
        EXPECT_EQ(ctx.clipBounds(), (Rect{0, 0, 40, 40}));
        // Colours are part of the saved state.
        ctx.setFillColor(Color::srgb(0, 1, 0));
        ctx.save();
        ctx.setFillColor(Color::srgb(0, 0, 1));
        ctx.restore();
        ctx.fillRect({30, 30, 5, 5});
        ctx.restore(); // unbalanced: ignored
    }
    auto px = bm.pixels();
    EXPECT_EQ(px.at(15, 15), (orvtest::Px{255, 0, 0, 255}));
    EXPECT_EQ(px.alphaAt(9, 15), 0);
    EXPECT_EQ(px.alphaAt(20, 15), 0);
    EXPECT_EQ(px.at(32, 32), (orvtest::Px{0, 255, 0, 255}));
}

TEST(Drawing, FlippedAndUnflippedSpace) {
    Bitmap bm = canvas(10, 100);
    {
        Context ctx(bm);
        EXPECT_TRUE(ctx.isFlipped());
        ctx.flipVertically(100);
        EXPECT_FALSE(ctx.isFlipped());
        ctx.fillRect({0, 0, 10, 10}); // the bottom on screen
    }
    auto px = bm.pixels();
    EXPECT_EQ(px.alphaAt(5, 95), 255);
    EXPECT_EQ(px.alphaAt(5, 5), 0);
}

TEST(Drawing, DynamicColoursFollowTheContextAppearance) {
    Color c = Color::dynamic(Color::srgb(1, 0, 0), Color::srgb(0, 1, 0));
    for (auto [ap, expect] : {std::pair{Appearance::aqua(), orvtest::Px{255, 0, 0, 255}},
                              std::pair{Appearance::darkAqua(), orvtest::Px{0, 255, 0, 255}}}) {
        Bitmap bm = canvas(2, 2);
        {
            Context ctx(bm);
            ctx.setAppearance(ap);
            ctx.setFillColor(c);
            ctx.fillRect({0, 0, 2, 2});
        }
        EXPECT_EQ(bm.pixels().at(1, 1), expect);
    }
    // A pattern colour paints nothing.
    Bitmap bm = canvas(2, 2);
    {
        Context ctx(bm);
        ctx.setFillColor(Color::pattern());
        ctx.fillRect({0, 0, 2, 2});
    }
    EXPECT_EQ(bm.pixels().alphaAt(1, 1), 0);
}

TEST(Drawing, LayersShadowsGradients) {
    {   // overlapping shapes in a layer composite once at the layer's alpha
        Bitmap bm = canvas(20, 10);
        {
            Context ctx(bm);
            ctx.beginTransparencyLayer(0.5);
            ctx.fillRect({0, 0, 12, 10});
            ctx.fillRect({8, 0, 12, 10});
            ctx.endTransparencyLayer();
        }
        auto px = bm.pixels();
        EXPECT_EQ(px.alphaAt(10, 5), px.alphaAt(2, 5));
        EXPECT_NEAR(px.alphaAt(10, 5), 128, 1);
    }
    {   // a shadow falls below the shape, blurred
        Bitmap bm = canvas(40, 40);
        {
            Context ctx(bm);
            ctx.setShadow(Shadow{Color::srgb(0, 0, 0, 0.5), {0, 6}, 4});
            ctx.setFillColor(Color::srgb(1, 1, 1));
            ctx.fillRect({10, 10, 20, 20});
        }
        auto px = bm.pixels();
        EXPECT_EQ(px.at(20, 20), (orvtest::Px{255, 255, 255, 255}));
        EXPECT_GT(px.alphaAt(20, 33), 20);  // under the bottom edge
        EXPECT_LT(px.at(20, 33)[0], 10);    // and dark
        EXPECT_LT(px.alphaAt(20, 6), px.alphaAt(20, 33)); // less above
    }
    {   // a bounded layer keeps its content inside and casts its shadow outside
        Bitmap bm = canvas(40, 40);
        {
            Context ctx(bm);
            ctx.setShadow(Shadow{Color::srgb(0, 0, 0, 0.5), {0, 6}, 4});
            ctx.beginTransparencyLayer(1, {10, 10, 20, 20});
            ctx.setFillColor(Color::srgb(1, 1, 1));
            ctx.fillRect({0, 0, 40, 40}); // spills past the bounds: dropped
            ctx.endTransparencyLayer();
        }
        auto px = bm.pixels();
        EXPECT_EQ(px.at(20, 20), (orvtest::Px{255, 255, 255, 255}));
        EXPECT_LT(px.at(20, 33)[0], 10);
        EXPECT_GT(px.alphaAt(20, 33), 20);
        EXPECT_EQ(px.alphaAt(5, 5), 0);
    }
    {   // a top-to-bottom gradient
        Bitmap bm = canvas(4, 20);
        {
            Context ctx(bm);
            ctx.fillLinearGradient(Path::rect({0, 0, 4, 20}), {0, 0}, {0, 20},
                                   {{Color::srgb(1, 0, 0), 0}, {Color::srgb(0, 0, 1), 1}});
        }
        auto px = bm.pixels();
        EXPECT_GT(px.at(1, 1)[0], 200);
        EXPECT_GT(px.at(1, 18)[2], 200);
    }
}

// The blur treats every row and column alike: a shape symmetric about both
// axes, with runs of equal rows and rows that differ, casts a symmetric
// shadow, pixel for pixel.
TEST(Drawing, ShadowsBlurEveryRowAndColumnAlike) {
    for (double scale : {1.0, 2.0}) {
        Bitmap bm = canvas(90, 90, scale);
        {
            Context ctx(bm);
            ctx.setShadow(Shadow{Color::srgb(0, 0, 0, 1), {0, 0}, 6});
            ctx.beginTransparencyLayer(1);
            ctx.setFillColor(Color::srgb(1, 1, 1, 0.6));
            ctx.fillRect({20, 40, 50, 10}); // a bar across,
            ctx.fillRect({40, 15, 10, 60}); // one down,
            for (double d : {25.0, 61.0}) { // and a dot in each corner
                ctx.fillRect({d, 25, 4, 4});
                ctx.fillRect({d, 61, 4, 4});
            }
            ctx.endTransparencyLayer();
        }
        const auto px = bm.pixels();
        int unequal = 0;
        for (int y = 0; y < px.height; ++y)
            for (int x = 0; x < px.width; ++x)
                unequal += px.at(x, y) != px.at(px.width - 1 - x, y) || px.at(x, y) != px.at(x, px.height - 1 - y);
        EXPECT_EQ(unequal, 0) << scale;
        EXPECT_GT(px.alphaAt(int(16 * scale), int(45 * scale)), 0) << "the shadow reaches past the bar";
        EXPECT_EQ(px.alphaAt(int(2 * scale), int(2 * scale)), 0) << "and fades before the corner";
    }
}

// Shadows are kept from frame to frame, and an opaque layer hides its own
// shadow: a shape drawn after others of its size casts its own shadow, pixel
// for pixel as on a thread that drew nothing before, and only an opaque
// layer covers the shadow beneath it completely.
TEST(Drawing, EachShapeCastsItsOwnShadowWhateverWasDrawnBefore) {
    struct Shape {
        const char* what;
        double radius;
        double alpha;
    };
    const Shape shapes[] = {
        {"an opaque card", 6, 1},
        {"the same card, rounder", 12, 1},
        {"the card, translucent", 6, 0.6},
        {"the opaque card again", 6, 1},
    };
    const auto draw = [](const Shape& shape) {
        Bitmap bm = canvas(80, 60, 2);
        Context ctx(bm);
        ctx.setFillColor(Color::srgb(0.9, 0.2, 0.2));
        ctx.fillRect({0, 0, 80, 60});
        ctx.setShadow(Shadow{Color::srgb(0, 0, 0, 0.5), {0, 2}, 8});
        ctx.beginTransparencyLayer(1, {15, 12, 50, 36});
        ctx.setFillColor(Color::srgb(1, 1, 1, shape.alpha));
        ctx.fill(Path::roundedRect({15, 12, 50, 36}, shape.radius));
        ctx.endTransparencyLayer();
        return bm.pixels();
    };
    for (const Shape& shape : shapes) {
        const PixelData here = draw(shape);
        PixelData fresh;
        std::thread([&] { fresh = draw(shape); }).join();
        EXPECT_TRUE(here == fresh) << shape.what;
        const auto middle = here.at(80, 60);
        if (shape.alpha == 1)
            EXPECT_EQ(middle, (orvtest::Px{255, 255, 255, 255})) << shape.what << ": the card hides its shadow";
        else // 245 over the red alone
            EXPECT_LT(middle[0], 230) << shape.what << ": the shadow shows through";
    }
}

namespace {
int largestDifference(const PixelData& a, const PixelData& b) {
    if (a.width != b.width || a.height != b.height) return 256;
    int most = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i) most = std::max(most, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    return most;
}
} // namespace

// A filled shape casts, without a layer around it, the shadow its layer
// casts: in any place, under a clip of whole pixels or of another shape,
// drawn first on its thread or again.
TEST(Drawing, AFilledShapeCastsTheShadowOfItsLayer) {
    struct Case {
        const char* what;
        Rect card;
        Size along; // the context moved first
        double alpha;
        std::optional<Path> clip;
    };
    const Case cases[] = {
        {"an opaque card", {15.1, 12.1, 50, 36}, {}, 1, std::nullopt},
        {"the card moved half a pixel", {15.1, 12.1, 50, 36}, {0.25, 0.25}, 1, std::nullopt},
        {"the card, translucent", {15, 12, 50, 36}, {}, 0.6, std::nullopt},
        {"the card cut by a whole-pixel clip", {15, 12, 50, 36}, {}, 1, Path::rect({0, 0, 80, 30})},
        {"the card cut by a round clip", {15, 12, 50, 36}, {}, 1, Path::ellipse({10, 5, 60, 50})},
        {"the first card again", {15.1, 12.1, 50, 36}, {}, 1, std::nullopt},
    };
    const auto draw = [](const Case& c, bool layered) {
        Bitmap bm = canvas(80, 60, 2);
        Context ctx(bm);
        ctx.setFillColor(Color::srgb(0.9, 0.2, 0.2));
        ctx.fillRect({0, 0, 80, 60});
        if (c.clip) ctx.clip(*c.clip);
        ctx.translate(c.along.width, c.along.height);
        // Dark and sharp: a shadow half a pixel off shows.
        ctx.setShadow(Shadow{Color::srgb(0, 0, 0, 1), {0, 2}, 1.5});
        if (layered) ctx.beginTransparencyLayer(1, c.card);
        ctx.setFillColor(Color::srgb(1, 1, 1, c.alpha));
        ctx.fill(Path::roundedRect(c.card, 6));
        if (layered) ctx.endTransparencyLayer();
        return bm.pixels();
    };
    for (const Case& c : cases) {
        const PixelData direct = draw(c, false);
        EXPECT_LE(largestDifference(direct, draw(c, true)), 1) << c.what;
        PixelData fresh;
        std::thread([&] { fresh = draw(c, false); }).join();
        EXPECT_TRUE(direct == fresh) << c.what;
    }
}

// A card's shadow is made from a small one of the same corners and blur,
// whatever the card's size: it is the shadow the card's whole layer casts,
// within the layer's rounding, at the corners, along the sides and under a
// translucent middle; and a card of another size, on the same pixel grid,
// blurs nothing anew.
TEST(Drawing, ACardsShadowKeepsApartFromItsSize) {
    struct Case {
        const char* what;
        double scale;
        Rect card;
        double radius, blur, alpha;
    };
    const Case cases[] = {
        {"a settings card at 2x", 2, {20.25, 16.5, 480, 220}, 14, 8, 0.5},
        {"the card wider and taller", 2, {20.25, 16.5, 611, 397}, 14, 8, 0.5},
        {"the card opaque", 2, {20.25, 16.5, 480, 220}, 14, 8, 1},
        {"a tall narrow card", 2, {30, 20, 60, 400}, 14, 8, 0.5},
        {"a wide short bar", 2, {10, 30, 600, 40}, 6, 3, 0.5},
        {"a card at 1x a fraction along", 1, {20.3, 16.7, 480.4, 220.2}, 10, 8, 0.6},
        {"a square-cornered panel", 2, {24, 24, 300, 200}, 0, 8, 0.5},
        {"a wide blur at 1x", 1, {40, 40, 640, 420}, 14, 20, 0.5},
    };
    const auto draw = [](const Case& c, bool layered) {
        Bitmap bm = canvas(c.card.maxX() + 3 * c.blur + 6, c.card.maxY() + 3 * c.blur + 6, c.scale);
        Context ctx(bm);
        ctx.setFillColor(Color::srgb(0.9, 0.2, 0.2));
        ctx.fillRect({0, 0, 2000, 2000});
        // Dark: a shadow a step off shows.
        ctx.setShadow(Shadow{Color::srgb(0, 0, 0, 1), {0, 2}, c.blur});
        if (layered) ctx.beginTransparencyLayer(1, c.card);
        ctx.setFillColor(Color::srgb(1, 1, 1, c.alpha));
        ctx.fill(Path::roundedRect(c.card, c.radius));
        if (layered) ctx.endTransparencyLayer();
        return bm.pixels();
    };
    for (const Case& c : cases) {
        const PixelData direct = draw(c, false);
        EXPECT_LE(largestDifference(direct, draw(c, true)), 1) << c.what;
        PixelData fresh;
        std::thread([&] { fresh = draw(c, false); }).join();
        EXPECT_TRUE(direct == fresh) << c.what << ": on a thread that drew nothing before";
    }
    std::thread([&] {
        Case c = cases[0];
        draw(c, false);
        const size_t blurred = pictures::shadowsBlurred();
        for (Size grown : {Size{1, 0}, Size{0, 7.5}, Size{130, 180.5}, Size{-300, -100}}) {
            c.card.size = Size{cases[0].card.width() + grown.width, cases[0].card.height() + grown.height};
            draw(c, false);
            EXPECT_EQ(pictures::shadowsBlurred(), blurred) << c.card.width() << " x " << c.card.height();
        }
    }).join();
}

namespace {
// A card as the settings panes draw one: a soft shadow, a fill and a border.
void paintCard(Context& ctx, const Rect& card, double radius, const Color& fill) {
    ctx.setShadow(Shadow{Color::srgb(0, 0, 0, 0.3), {0, 2}, 4});
    ctx.setFillColor(fill);
    ctx.fill(Path::roundedRect(card, radius));
    ctx.setShadow(std::nullopt);
    ctx.setStrokeColor(Color::srgb(0.2, 0.2, 0.6, 0.5));
    ctx.setLineWidth(1);
    ctx.stroke(Path::roundedRect(card.insetBy(0.5, 0.5), radius - 0.5));
}
} // namespace

// A remembered picture is drawn once per look and place on the pixel grid and
// copied after: the copy is pixel for pixel the first draw, a first draw in
// another place or look is drawn afresh, and either is what drawing the
// shapes straight onto the target gives, within the rounding of compositing
// once more (two steps of 255); a recording, made into pixels later, gives
// the same. Under a global alpha the shapes are drawn straight.
TEST(Drawing, RememberedPicturesDrawAsTheirFirstDraw) {
    struct Case {
        const char* what;
        double scale;
        Size along;    // the context moved first
        bool flipped;  // y up, as an unflipped view draws
        std::optional<Rect> clip;
        double radius;
        Color fill;
        bool copied;   // false: drawn straight each time
        int fresh;     // pictures drawn afresh for it
        double alpha = 1;
        bool recorded = false;
    };
    const Color white = Color::srgb(1, 1, 1), translucent = Color::srgb(0.9, 0.95, 1, 0.7);
    const Case cases[] = {
        {"a card at 2x", 2, {}, false, std::nullopt, 8, white, true, 1},
        {"the card a quarter point along", 2, {0.25, 0.25}, false, std::nullopt, 8, white, true, 1},
        {"the card at 1x", 1, {}, false, std::nullopt, 8, white, true, 1},
        {"the card in a flipped view", 2, {}, true, std::nullopt, 8, white, true, 1},
        {"the first card cut by a clip: its picture", 2, {}, false, Rect{0, 0, 120, 40}, 8, white, true, 0},
        {"the first card a whole point along: its picture", 2, {1, 3}, false, std::nullopt, 8, white, true, 0},
        {"a rounder card", 2, {}, false, std::nullopt, 20, white, true, 1},
        {"a translucent card", 2, {0.5, 0}, false, std::nullopt, 8, translucent, true, 1},
        {"the card under a global alpha", 2, {}, false, std::nullopt, 8, white, false, 0, 0.6},
        {"the first card on a recorded target: its picture", 2, {}, false, std::nullopt, 8, white, true, 0, 1, true},
    };
    const Rect card{14, 12, 96, 70};
    const Rect reach = card.insetBy(-12, -12);
    const auto draw = [&](const Case& c, bool remembered) {
        auto bm = c.recorded ? recorded::make({130, 100}, c.scale) : Bitmap::make({130, 100}, c.scale);
        EXPECT_TRUE(bm);
        {
            Context ctx(*bm);
            ctx.setFillColor(Color::srgb(0.85, 0.3, 0.2));
            ctx.fillRect({0, 0, 130, 100});
            if (c.clip) ctx.clipToRect(*c.clip);
            ctx.translate(c.along.width, c.along.height);
            if (c.flipped) ctx.flipVertically(100);
            ctx.setAlpha(c.alpha);
            const auto paint = [&](Context& on) { paintCard(on, card, c.radius, c.fill); };
            if (remembered)
                ctx.drawRemembered("card " + std::to_string(c.radius) + " " +
                                       std::to_string(c.fill.resolve(Appearance::aqua())->a),
                                   reach, paint);
            else
                paint(ctx);
        }
        return recorded::rasterized(*bm)->pixels();
    };
    pictures::forget();
    for (const Case& c : cases) {
        const size_t before = pictures::drawnAfresh();
        const PixelData first = draw(c, true);
        EXPECT_EQ(pictures::drawnAfresh(), before + size_t(c.fresh)) << c.what;
        const PixelData again = draw(c, true);
        EXPECT_EQ(pictures::drawnAfresh(), before + size_t(c.fresh)) << c.what << ": drawn again unchanged";
        EXPECT_TRUE(again == first) << c.what;
        if (c.clip) {
            // The clip cuts the whole picture: inside it, the card drawn unclipped.
            Case whole = c;
            whole.clip.reset();
            const PixelData unclipped = draw(whole, true), ground = draw(whole, false);
            const Rect px{c.clip->minX() * c.scale, c.clip->minY() * c.scale, c.clip->width() * c.scale,
                          c.clip->height() * c.scale};
            int wrong = 0;
            for (int y = 0; y < first.height; ++y)
                for (int x = 0; x < first.width; ++x)
                    wrong += first.at(x, y) != (px.contains({x + 0.5, y + 0.5}) ? unclipped.at(x, y) : ground.at(0, 0));
            EXPECT_EQ(wrong, 0) << c.what;
        } else if (c.copied) {
            EXPECT_LE(largestDifference(first, draw(c, false)), 2) << c.what;
        } else {
            EXPECT_TRUE(first == draw(c, false)) << c.what;
        }
        // On a thread that has drawn nothing: the same pixels.
        PixelData fresh;
        std::thread([&] { fresh = draw(c, true); }).join();
        EXPECT_TRUE(fresh == first) << c.what;
    }
    // Each look and place above is one picture.
    EXPECT_EQ(pictures::remembered(), 6u);
    pictures::forget();
    EXPECT_EQ(pictures::remembered(), 0u);
    EXPECT_EQ(pictures::rememberedBytes(), 0u);
}

// Pictures are kept within their count and bytes, the least recently drawn
// going first; one too large to keep is drawn afresh each time, alike.
TEST(Drawing, RememberedPicturesStayBounded) {
    pictures::forget();
    auto bm = Bitmap::make({400, 300}, 2);
    ASSERT_TRUE(bm);
    Context ctx(*bm);
    const auto drawCard = [&](int i) {
        const Rect card{20, 20, 100 + double(i), 80};
        ctx.drawRemembered("card " + std::to_string(i), card.insetBy(-12, -12),
                           [&](Context& on) { paintCard(on, card, 8, Color::srgb(1, 1, 1)); });
    };
    const int many = int(pictures::kMostRemembered) + 10;
    for (int i = 0; i < many; ++i) {
        drawCard(i);
        ASSERT_LE(pictures::remembered(), pictures::kMostRemembered);
        ASSERT_LE(pictures::rememberedBytes(), pictures::kRememberedBytes);
    }
    EXPECT_LT(pictures::remembered(), size_t(many));
    size_t drawn = pictures::drawnAfresh();
    drawCard(many - 1);
    EXPECT_EQ(pictures::drawnAfresh(), drawn) << "the newest is kept";
    drawCard(0);
    EXPECT_EQ(pictures::drawnAfresh(), drawn + 1) << "the oldest went first";

    // Noise has no runs to fold: too large to keep, drawn afresh each time.
    const auto noise = [](Context& on) {
        for (int y = 0; y < 300; y += 3)
            for (int x = 0; x < 400; x += 3) {
                on.setFillColor(Color::srgb(double((x * 7 + y * 13) % 255) / 255, 0.5, double(y % 200) / 255));
                on.fillRect({double(x), double(y), 3, 3});
            }
    };
    const size_t kept = pictures::remembered();
    drawn = pictures::drawnAfresh();
    ctx.drawRemembered("noise", {0, 0, 400, 300}, noise);
    const PixelData first = bm->pixels();
    ctx.drawRemembered("noise", {0, 0, 400, 300}, noise);
    EXPECT_EQ(pictures::drawnAfresh(), drawn + 2);
    EXPECT_EQ(pictures::remembered(), kept);
    EXPECT_TRUE(bm->pixels() == first);
    pictures::forget();
}

// A large outline is stroked as one stroke however it is drawn: against the
// same stroke composited atop an opaque ground, which Cairo draws whole.
TEST(Drawing, LargeOutlinesStrokeAsOneStroke) {
    struct Case {
        const char* what;
        Path path;
        double width;
        std::vector<double> dashes;
        double scale;
    };
    Path crossed = Path::roundedRect({10.5, 8, 100, 70}, 10);
    crossed.moveTo({10.5, 8}).lineTo({110.5, 78});
    const Case cases[] = {
        {"a card's border", Path::roundedRect({10.5, 8.5, 100, 70}, 10), 1, {}, 2},
        {"a thick one a quarter pixel along", Path::roundedRect({10.25, 8.25, 100, 70}, 14), 3, {}, 2},
        {"a dashed one", Path::roundedRect({10, 8, 100, 70}, 10), 2, {6, 3}, 1},
        {"a rectangle", Path::rect({6, 6, 110, 80}), 1, {}, 1},
        {"an ellipse", Path::ellipse({10, 8, 100, 70}), 2, {}, 2},
        {"an outline crossed by a line", crossed, 1, {}, 2},
    };
    for (const Case& c : cases) {
        PixelData drawn[2];
        for (int i = 0; i < 2; ++i) {
            Bitmap bm = canvas(120, 90, c.scale);
            Context ctx(bm);
            ctx.setFillColor(Color::srgb(0.95, 0.95, 0.9));
            ctx.fillRect({0, 0, 120, 90});
            ctx.setCompositeOp(i == 0 ? CompositeOp::SourceOver : CompositeOp::SourceAtop);
            ctx.setStrokeColor(Color::srgb(0.1, 0.3, 0.6, 0.8));
            ctx.setLineWidth(c.width);
            ctx.setLineDash(c.dashes);
            ctx.stroke(c.path);
            drawn[i] = bm.pixels();
        }
        EXPECT_LE(largestDifference(drawn[0], drawn[1]), 1) << c.what;
        EXPECT_GT(orvtest::countPixels(drawn[0], [](orvtest::Px p) { return p[0] < 200; }), 100) << c.what;
    }
}

TEST(Image, HandlersDrawAtAnyScaleInTheirOrientation) {
    // The handler fills the lower half of its own space (y from 0).
    auto lowerHalf = [](bool flipped) {
        return *Image::withHandler({10, 10}, flipped, [](Context& c, const Rect& r) {
            c.fillRect({0, 0, r.width(), r.height() / 2});
            return true;
        });
    };
    auto top = lowerHalf(true).rasterize(4)->pixels();    // y down: the top half
    auto bottom = lowerHalf(false).rasterize(4)->pixels(); // y up: the bottom half
    EXPECT_EQ(top.width, 40);
    EXPECT_EQ(top.alphaAt(20, 5), 255);
    EXPECT_EQ(top.alphaAt(20, 35), 0);
    EXPECT_EQ(bottom.alphaAt(20, 35), 255);
    EXPECT_EQ(bottom.alphaAt(20, 5), 0);
    // Sharp at 8x: no soft edge rows, since the handler draws at that scale.
    auto sharp = lowerHalf(true).rasterize(8)->pixels();
    EXPECT_EQ(sharp.alphaAt(40, 39), 255);
    EXPECT_EQ(sharp.alphaAt(40, 40), 0);

    EXPECT_FALSE(Image::withHandler({0, 10}, true, [](Context&, const Rect&) { return true; }));
    auto failing = Image::withHandler({5, 5}, true, [](Context&, const Rect&) { return false; });
    EXPECT_FALSE(failing->rasterize());
    EXPECT_TRUE(failing->tiffRepresentation().empty());
}

TEST(Image, BitmapsDrawUprightAndScaled) {
    Bitmap src = canvas(2, 2, 1);
    {
        Context ctx(src);
        ctx.setFillColor(Color::srgb(1, 0, 0));
        ctx.fillRect({0, 0, 2, 1}); // red top row
    }
    Image img = Image::fromBitmap(src);
    for (bool upward : {false, true}) {
        Bitmap bm = canvas(20, 20);
        {
            Context ctx(bm);
            if (upward) ctx.flipVertically(20);
            ctx.setInterpolation(Interpolation::None);
            ctx.drawImage(img, {0, 0, 20, 20});
        }
        auto px = bm.pixels();
        EXPECT_EQ(px.at(10, 2), (orvtest::Px{255, 0, 0, 255})) << upward;
        EXPECT_EQ(px.alphaAt(10, 17), 0) << upward;
    }
}

// A window's picture is recorded on the main thread and made into pixels on
// another: one image, drawn again in place between pictures, drawn into many
// recordings each rasterized and let go on other threads while the next is
// recorded, draws whole every time (and never takes the process down).
TEST(Image, ABitmapDrawnIntoRecordingsMadeIntoPixelsElsewhereStaysWhole) {
    Bitmap src = canvas(8, 8, 2);
    {
        Context ctx(src);
        ctx.setFillColor(Color::srgb(1, 0, 0));
        ctx.fillRect({0, 0, 8, 8});
    }
    const Image img = Image::fromBitmap(src);
    std::mutex mu;
    std::condition_variable cv;
    std::vector<Bitmap> queued;
    bool done = false;
    std::atomic<int> whole{0}, made{0};
    auto worker = [&] {
        for (;;) {
            std::optional<Bitmap> next;
            {
                std::unique_lock lk(mu);
                cv.wait(lk, [&] { return done || !queued.empty(); });
                if (queued.empty()) return;
                next = std::move(queued.back());
                queued.pop_back();
            }
            auto px = recorded::rasterized(*next);
            next.reset();
            ++made;
            if (px && px->pixels().at(10, 10) == orvtest::Px{255, 0, 0, 255}) ++whole;
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i) workers.emplace_back(worker);
    constexpr int kPictures = 3000;
    for (int i = 0; i < kPictures; ++i) {
        auto bm = recorded::make({12, 12}, 2);
        ASSERT_TRUE(bm);
        {
            Context ctx(*bm);
            ctx.drawImage(img, {0, 0, 12, 12});
        }
        {
            // The image's owner draws it again in place, as a live picture is.
            Context ctx(src);
            ctx.setFillColor(Color::srgb(1, 0, 0));
            ctx.fillRect({0, 0, 8, 8});
        }
        std::lock_guard lk(mu);
        queued.push_back(std::move(*bm));
        cv.notify_one();
    }
    {
        std::lock_guard lk(mu);
        done = true;
    }
    cv.notify_all();
    for (auto& t : workers) t.join();
    EXPECT_EQ(made.load(), kPictures);
    EXPECT_EQ(whole.load(), kPictures);
}

TEST(Image, TemplatesTintAndRepresentationsCompare) {
    auto mask = *Image::withHandler({10, 10}, true, [](Context& c, const Rect&) {
        c.fill(Path::ellipse({1, 1, 8, 8}));
        return true;
    });
    mask.setTemplate(true);
    Image red = mask.tinted(Color::dynamic(Color::srgb(1, 0, 0), Color::srgb(1, 1, 1)));
    EXPECT_FALSE(red.isTemplate());
    auto light = red.rasterize(2)->pixels();
    EXPECT_EQ(light.at(10, 10), (orvtest::Px{255, 0, 0, 255}));
    EXPECT_EQ(light.alphaAt(0, 0), 0);
    Appearance dark = Appearance::darkAqua();
    EXPECT_EQ(red.rasterize(2, &dark)->pixels().at(10, 10), (orvtest::Px{255, 255, 255, 255}));

    auto rep = mask.tiffRepresentation();
    EXPECT_EQ(rep.width, 20);
    EXPECT_EQ(rep, mask.tiffRepresentation());
    EXPECT_NE(rep, red.tiffRepresentation());
    EXPECT_NE(rep, mask.withSize({11, 10}).tiffRepresentation());
}

TEST(Image, DrawnWithAlphaAndOperatorAsAWhole) {
    auto twoRects = *Image::withHandler({10, 10}, true, [](Context& c, const Rect&) {
        c.fillRect({0, 0, 6, 10});
        c.fillRect({4, 0, 6, 10}); // overlaps the first
        return true;
    });
    Bitmap bm = canvas(10, 10);
    {
        Context ctx(bm);
        ctx.drawImage(twoRects, {0, 0, 10, 10}, 0.5);
    }
    auto px = bm.pixels();
    EXPECT_NEAR(px.alphaAt(5, 5), 128, 1);
    EXPECT_EQ(px.alphaAt(5, 5), px.alphaAt(1, 5));
}
