// Text measured and drawn as the platform does it: Inter pinned, unhinted,
// fractional advances.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/graphics/TextCaret.hpp"
#include "platform/graphics/TextMemory.hpp"
#include "tests/platform/graphics/PixelHelpers.hpp"

using namespace platform;

TEST(Text, SystemFontMeasuresLikeThePlatform) {
    // The platform's system font gives this title 70.9 pt at 11 pt.
    EXPECT_NEAR(text::width("AirPods Pro 3", Font::system(11)), 70.9, 0.15);
    // Advances are fractional: no rounding to whole points.
    double w = text::width("AirPods Pro 3", Font::system(11));
    EXPECT_NE(w, std::round(w));
    // Heavier weights are wider; size scales width linearly.
    EXPECT_GT(text::width("AirPods Pro 3", Font::system(11, FontWeight::Bold)), w);
    EXPECT_NEAR(text::width("AirPods Pro 3", Font::system(22)), 2 * w, 0.01);
}

TEST(Text, FontMetricsComeFromTheFontTables) {
    Font f = Font::system(11);
    EXPECT_NEAR(f.capHeight(), 11 * 0.727, 0.05);
    EXPECT_LT(f.descender(), 0);
    EXPECT_GT(f.ascender(), f.capHeight());
    EXPECT_NEAR(f.lineHeight(), f.ascender() - f.descender() + f.leading(), 1e-9);
    TextLayout line(AttributedString("Hx", {f}));
    EXPECT_NEAR(line.size().height, f.lineHeight(), 0.01);
    EXPECT_NEAR(line.firstBaseline(), f.ascender(), 0.01);
    // Ink of capitals sits on the baseline and reaches the cap height.
    Rect ink = TextLayout(AttributedString("H", {f})).inkBounds();
    EXPECT_NEAR(ink.maxY(), line.firstBaseline(), 0.05);
    EXPECT_NEAR(ink.height(), f.capHeight(), 0.1);
}

TEST(Text, MonospacedDigitsAreTabular) {
    Font prop = Font::system(13), tab = Font::monospacedDigit(13);
    EXPECT_NEAR(text::width("1111", tab), text::width("8888", tab), 1e-6);
    EXPECT_LT(text::width("1111", prop), text::width("8888", prop));
}

TEST(Text, FontsAndTheirAbsence) {
    EXPECT_EQ(Font::system(0).pointSize(), 13);
    EXPECT_EQ(Font::system(-4).pointSize(), 13);
    EXPECT_EQ(Font::system(std::nan("")).pointSize(), 13);
    EXPECT_EQ(Font::monospacedDigit(1e300).pointSize(), 13) << "past the limit the font library's sizes overflow";
    EXPECT_EQ(Font::system(13).withSize(Font::maxPointSize * 2).pointSize(), 13);
    EXPECT_FALSE(Font::named("Inter", 1e300));
    // A refused size leaves no state behind: the next text still measures.
    EXPECT_GT(text::width("12:00", Font::monospacedDigit(1e300)), 10);
    EXPECT_GT(text::width("12:00", Font::monospacedDigit(13)), 10);
    EXPECT_FALSE(Font::named("No Such Family Anywhere", 12));
    EXPECT_FALSE(Font::named("Inter", 0));
    ASSERT_TRUE(Font::named("Inter", 12));
    auto serif = Font::system(30, FontWeight::Medium).withDesign(FontDesign::Serif);
    ASSERT_TRUE(serif);
    EXPECT_EQ(serif->family(), "DejaVu Serif");
    EXPECT_EQ(serif->weight(), FontWeight::Medium);
    EXPECT_FALSE(Font::system(13).withDesign(FontDesign::Rounded));
    EXPECT_FALSE(Font::boldCondensed(13));
    EXPECT_EQ(Font::monospaced(12).family(), "DejaVu Sans Mono");
    EXPECT_EQ(Font::preferred(TextStyle::Title2).pointSize(), 17);
    // A character Inter lacks falls back instead of vanishing.
    EXPECT_GT(text::width("\u2603", Font::system(13)), 3);
}

TEST(Text, LetterSpacingWidensText) {
    Font f = Font::system(11, FontWeight::Semibold);
    double plain = text::width("SECTION", f), spaced = text::width("SECTION", f, 1.6);
    EXPECT_NEAR(spaced - plain, 6 * 1.6, 0.01); // between the seven letters
}

TEST(Text, TruncationKeepsTheChosenEnd) {
    std::string s = "Bluetooth headphones of a very long name";
    AttributedString a(s, {Font::system(13)});
    for (auto mode : {LineBreakMode::TruncateTail, LineBreakMode::TruncateMiddle, LineBreakMode::TruncateHead}) {
        ParagraphStyle style;
        style.lineBreak = mode;
        TextLayout t(a, 80, style);
        EXPECT_TRUE(t.isTruncated());
        EXPECT_LE(t.size().width, 80.01);
        EXPECT_EQ(t.lineCount(), 1);
    }
    ParagraphStyle tail;
    tail.lineBreak = LineBreakMode::TruncateTail;
    EXPECT_FALSE(TextLayout(AttributedString("Short", {}), 80, tail).isTruncated());
}

TEST(Text, WrappingAndLineLimits) {
    std::string s = "The quick brown fox jumps over the lazy dog and keeps on running far away";
    AttributedString a(s, {Font::system(13)});
    TextLayout one(a);
    EXPECT_EQ(one.lineCount(), 1);
    TextLayout wrapped(a, 120);
    EXPECT_GT(wrapped.lineCount(), 2);
    EXPECT_LE(wrapped.size().width, 120.01);
    EXPECT_NEAR(wrapped.size().height, wrapped.lineCount() * Font::system(13).lineHeight(), 0.1);
    ParagraphStyle two;
    two.maximumLines = 2;
    TextLayout limited(a, 120, two);
    EXPECT_EQ(limited.lineCount(), 2);
    EXPECT_TRUE(limited.isTruncated());
    EXPECT_NEAR(limited.size().height, 2 * Font::system(13).lineHeight(), 0.1);
    two.lineBreak = LineBreakMode::TruncateTail;
    TextLayout ellipsized(a, 120, two);
    EXPECT_EQ(ellipsized.lineCount(), 2);
    EXPECT_TRUE(ellipsized.isTruncated());
    // Empty text has no size.
    EXPECT_EQ(TextLayout(AttributedString()).size(), (Size{0, 0}));
}

TEST(Text, AttributedRunsMeasureAndEnumerate) {
    AttributedString s("Pro ", {Font::system(11)});
    s.append("3", {Font::system(11, FontWeight::Bold)});
    EXPECT_EQ(s.string(), "Pro 3");
    EXPECT_NEAR(text::size(s).width,
                text::width("Pro ", Font::system(11)) + text::width("3", Font::system(11, FontWeight::Bold)), 0.01);
    std::vector<std::pair<size_t, size_t>> runs;
    s.enumerateRuns([&](size_t at, size_t len, const TextAttributes&) { runs.push_back({at, len}); });
    EXPECT_EQ(runs, (std::vector<std::pair<size_t, size_t>>{{0, 4}, {4, 1}}));
}

TEST(Text, AttachmentsTakeTheirBounds) {
    auto img = Image::withHandler({10, 10}, true, [](Context& c, const Rect& r) {
        c.setFillColor(Color::srgb(1, 0, 0));
        c.fillRect(r);
        return true;
    });
    ASSERT_TRUE(img);
    AttributedString s("A", {Font::system(13)});
    s.append(AttributedString::withAttachment({*img, Rect{0, -2, 10, 10}}));
    EXPECT_NEAR(text::size(s).width, text::width("A", Font::system(13)) + 10, 0.01);
    auto bm = Bitmap::make({40, 20}, 2);
    {
        Context ctx(*bm);
        ctx.drawText(s, Point{0, 0});
    }
    EXPECT_GT(orvtest::countPixels(bm->pixels(), [](auto p) { return p[0] > 200 && p[1] < 40 && p[3] > 200; }), 200);
}

TEST(Text, DrawsUprightInFlippedAndUnflippedSpace) {
    // "T": its bar is the topmost ink, whichever way y grows.
    for (bool flip : {false, true}) {
        auto bm = Bitmap::make({60, 60}, 2);
        {
            Context ctx(*bm);
            if (flip) ctx.flipVertically(60);
            ctx.drawText(AttributedString("T", {Font::system(16)}), Point{5, 5});
        }
        auto px = bm->pixels();
        Rect ink = orvtest::inkBounds(px);
        ASSERT_FALSE(ink.isEmpty());
        int top = int(ink.minY()) + 2, bottom = int(ink.maxY()) - 3;
        EXPECT_GT(orvtest::rowInk(px, top), 3 * orvtest::rowInk(px, bottom)) << flip;
        // draw(at:) puts the text's top-left there when y grows downward,
        // its bottom-left when y grows upward.
        if (flip) {
            EXPECT_GT(ink.minY(), 60) << "in the lower half";
        }
        else EXPECT_LT(ink.maxY(), 60) << "in the upper half";
    }
}

TEST(Text, ColoursResolveByTheContextAppearance) {
    for (auto ap : {Appearance::aqua(), Appearance::darkAqua()}) {
        auto bm = Bitmap::make({60, 20}, 2);
        {
            Context ctx(*bm);
            ctx.setAppearance(ap);
            TextAttributes a;
            a.font = Font::system(16, FontWeight::Black);
            a.color = Color::dynamic(Color::srgb(1, 0, 0), Color::srgb(0, 0, 1));
            ctx.drawText(AttributedString("HHH", a), Point{2, 2});
        }
        auto px = bm->pixels();
        bool dark = ap.isDark();
        EXPECT_GT(orvtest::countPixels(px, [&](auto p) { return p[3] == 255 && p[dark ? 2 : 0] == 255; }), 50);
        EXPECT_EQ(orvtest::countPixels(px, [&](auto p) { return p[3] > 0 && p[dark ? 0 : 2] > 0; }), 0);
    }
}

// Text that shapes alike is shaped once and shared; each layout still
// breaks at its own width and draws in its own colours and opacity.
TEST(Text, SharedShapingKeepsEachLayoutsOwnFormAndColours) {
    const std::string s = "The quick brown fox jumps over the lazy dog";
    const Font f = Font::system(13);
    text::forgetMeasurements();
    const Size line = text::size(AttributedString(s, {f}));
    EXPECT_EQ(TextLayout(AttributedString(s, {f})).lineCount(), 1);
    EXPECT_GT(TextLayout(AttributedString(s, {f}), 100).lineCount(), 2);
    EXPECT_GT(text::size(AttributedString(s, {f}), 100).height, line.height);
    ParagraphStyle cut;
    cut.lineBreak = LineBreakMode::TruncateTail;
    EXPECT_TRUE(TextLayout(AttributedString(s, {f}), 100, cut).isTruncated());
    EXPECT_GT(text::width(s, Font::system(16)), line.width);
    EXPECT_GT(text::width(s, f, 1), line.width);
    text::forgetMeasurements();
    EXPECT_EQ(text::size(AttributedString(s, {f})), line);

    const auto drawn = [&](const TextLayout& layout, double alpha) {
        auto bm = Bitmap::make({60, 24}, 2);
        {
            Context ctx(*bm);
            ctx.setAlpha(alpha);
            layout.draw(ctx, {2, 2});
        }
        return bm->pixels();
    };
    TextAttributes red{Font::system(16, FontWeight::Black), Color::srgb(1, 0, 0)};
    TextAttributes blue = red;
    blue.color = Color::srgb(0, 0, 1);
    const TextLayout redText(AttributedString("HHH", red)), blueText(AttributedString("HHH", blue));
    for (int round = 0; round < 2; ++round) {
        for (const auto& [layout, channel] : {std::pair{&redText, 0}, std::pair{&blueText, 2}}) {
            const auto px = drawn(*layout, 1);
            EXPECT_GT(orvtest::countPixels(px, [&](auto p) { return p[3] == 255 && p[channel] == 255; }), 50);
            EXPECT_EQ(orvtest::countPixels(px, [&](auto p) { return p[3] > 0 && p[2 - channel] > 0; }), 0);
        }
    }
    const auto faint = drawn(redText, 0.5), full = drawn(redText, 1);
    EXPECT_EQ(orvtest::countPixels(faint, [](auto p) { return p[3] > 140; }), 0);
    EXPECT_GT(orvtest::countPixels(full, [](auto p) { return p[3] == 255; }), 50);
}

// A thread keeps a bounded number of shaped forms, the least recently used
// going first: texts whose figures change (times, readings) keep none of the
// forms they took before, and a text whose form was dropped shapes again to
// the same size and pixels.
TEST(Text, ShapedFormsStayBoundedAndADroppedFormDrawsTheSame) {
    const Font f = Font::system(13);
    const auto drawn = [](const AttributedString& s) {
        auto bm = Bitmap::make({180, 24}, 2);
        {
            Context ctx(*bm);
            ctx.drawText(s, Point{2, 2});
        }
        return bm->pixels();
    };
    text::forgetMeasurements();
    const AttributedString dropped("Wi-Fi Home 5 GHz", {f});
    const Size droppedSize = text::size(dropped);
    const auto droppedPixels = drawn(dropped);
    EXPECT_EQ(text::rememberedShapes(), 1u) << "measured and drawn: one form";
    for (size_t i = 0; i < 2 * text::kRememberedShapes; ++i) {
        const AttributedString reading("CPU " + std::to_string(i) + "%", {f});
        (void)text::size(reading);
        (void)drawn(reading);
        ASSERT_EQ(text::rememberedShapes(), std::min(i + 2, text::kRememberedShapes));
    }
    EXPECT_EQ(text::size(dropped), droppedSize);
    EXPECT_EQ(drawn(dropped), droppedPixels);
    EXPECT_EQ(text::rememberedShapes(), text::kRememberedShapes);
    text::forgetMeasurements();
    EXPECT_EQ(text::rememberedShapes(), 0u);
}

namespace {
// Whether a file whose path ends in `name` is mapped into this process (the
// font library maps the faces it opens).
bool fileMapped(std::string_view name) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.ends_with(name)) return true;
    return false;
}
} // namespace

// A face only texts now gone drew is let go with its glyph images, down to
// its file; a text still held draws as before.
TEST(Text, FontsNoTextHoldsAreLetGoDownToTheirFiles) {
    const auto drawn = [](const TextLayout& layout) {
        auto bm = Bitmap::make({220, 40}, 2);
        {
            Context ctx(*bm);
            layout.draw(ctx, Point{2, 2});
        }
        return bm->pixels();
    };
    constexpr std::string_view face = "/Inter-Thin.otf";
    text::forgetMeasurements();
    fonts::forgetUnusedFonts();
    fonts::releaseHeldOverFonts();
    ASSERT_FALSE(fileMapped(face)) << "a text elsewhere holds the thin face";
    const TextLayout kept(AttributedString("Menu Bar Items", {Font::system(13)}));
    const auto keptPixels = drawn(kept);
    {
        const TextLayout thin(AttributedString("Arrangement", {Font::system(23, FontWeight::UltraLight)}));
        EXPECT_GT(orvtest::coverage(drawn(thin)), 0.0);
    }
    text::forgetMeasurements();
    ASSERT_TRUE(fileMapped(face)) << "the face is kept for reuse";
    fonts::forgetUnusedFonts();
    fonts::releaseHeldOverFonts();
    EXPECT_FALSE(fileMapped(face)) << "a face no text holds stayed open";
    EXPECT_EQ(drawn(kept), keptPixels);
    EXPECT_GT(text::width("Arrangement", Font::system(23, FontWeight::UltraLight)), 0);
    EXPECT_TRUE(fileMapped(face)) << "opened again when a text asks for it";
    text::forgetMeasurements();
    fonts::forgetUnusedFonts();
    fonts::releaseHeldOverFonts();
}

TEST(Text, ARangeIsFoundWhereItIsDrawnLineByLine) {
    const Font font = Font::system(13);
    TextAttributes a;
    a.font = font;
    const AttributedString s("Hello world again", a);
    const auto one = text::rangeRects(s, std::nullopt, {}, 6, 5); // "world"
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0].minX(), text::width("Hello ", font), 0.5);
    EXPECT_NEAR(one[0].width(), text::width("world", font), 0.5);
    EXPECT_NEAR(one[0].minY(), 0, 0.01);
    EXPECT_NEAR(one[0].height(), TextLayout(s).size().height, 0.5);

    // Wrapped after "world ": the range over the break gives a rectangle on
    // each line, the second starting the line, and never the layout's edge.
    const double wrap = text::width("Hello world ", font) + 2;
    const auto two = text::rangeRects(s, wrap, {}, 6, 11);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_LT(two[0].maxX(), wrap + 0.5);
    EXPECT_NEAR(two[1].minX(), 0, 0.5);
    EXPECT_GT(two[1].minY(), two[0].minY());
    EXPECT_NEAR(two[1].width(), text::width("again", font), 0.5);

    EXPECT_TRUE(text::rangeRects(s, std::nullopt, {}, 3, 0).empty());
    EXPECT_TRUE(text::rangeRects(s, std::nullopt, {}, 40, 3).empty()) << "past the end";
}

TEST(Text, GraphemeClusters) {
    EXPECT_EQ(text::graphemeCount(""), 0u);
    EXPECT_EQ(text::graphemeCount("abc"), 3u);
    EXPECT_EQ(text::graphemeCount("e\u0301"), 1u);
    EXPECT_EQ(text::graphemeCount("\U0001F44D\U0001F3FD!"), 2u);
}
