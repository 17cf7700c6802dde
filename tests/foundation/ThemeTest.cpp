// Theme colours, fonts, labels and the contrast measurement.
#include <gtest/gtest.h>

#include <functional>

#include "Orvelline/foundation/Theme.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/PictureMemory.hpp"
#include "platform/ui/Box.hpp"
#include "platform/ui/TextField.hpp"

using namespace platform;
using orv::Theme::contrast;

namespace {
const std::string kAqua{Appearance::aquaName}, kDark{Appearance::darkAquaName};
}

TEST(Theme, GoldAndCaptionResolveByAppearance) {
    auto vibrant = *Appearance::named(Appearance::vibrantDarkName);
    EXPECT_EQ(*orv::Theme::gold().resolve(Appearance::darkAqua()), (RGBA{0.847, 0.737, 0.549, 1}));
    EXPECT_EQ(*orv::Theme::gold().resolve(Appearance::aqua()), (RGBA{0.506, 0.385, 0.206, 1}));
    // An appearance matching neither name takes the light components.
    EXPECT_EQ(*orv::Theme::gold().resolve(vibrant), (RGBA{0.506, 0.385, 0.206, 1}));
    EXPECT_EQ(orv::Theme::caption().resolve(Appearance::darkAqua())->r, 0.824);
    // Created once and shared.
    EXPECT_EQ(&orv::Theme::gold(), &orv::Theme::gold());

    // Drawn in a dark view, the pixels carry the dark components.
    auto bm = Bitmap::make({4, 4}, 1);
    {
        Context ctx(*bm);
        ctx.setAppearance(Appearance::darkAqua());
        ctx.setFillColor(orv::Theme::gold());
        ctx.fillRect({0, 0, 4, 4});
    }
    auto p = bm->pixels().at(1, 1);
    EXPECT_EQ(p[0], 216); // 0.847
    EXPECT_EQ(p[1], 188); // 0.737
}

TEST(Theme, ContrastFollowsWcag) {
    for (const auto& ap : {kAqua, kDark}) {
        EXPECT_NEAR(contrast(Color::black(), Color::whiteColor(), ap), 21, 1e-9);
        EXPECT_NEAR(contrast(Color::whiteColor(), Color::whiteColor(), ap), 1, 1e-9);
        // Fully transparent: the composite is the background itself.
        EXPECT_NEAR(contrast(Color::srgb(0, 0, 0, 0), Color::srgb(0.3, 0.6, 0.2), ap), 1, 1e-9);
        EXPECT_EQ(contrast(Color::pattern(), Color::whiteColor(), ap), 0);
    }
    EXPECT_EQ(contrast(Color::black(), Color::whiteColor(), "NSAppearanceNameNoSuchThing"), 0);
    // White-level greys go through gamma 2.2 first.
    EXPECT_NEAR(contrast(Color::white(0.46), Color::whiteColor(), kAqua), 4.54, 0.01);
    EXPECT_NEAR(contrast(Color::white(0.62), Color::white(0.15), kAqua), 6.1, 0.05);
    // Dynamic colours are measured as they resolve in that appearance.
    EXPECT_GE(contrast(orv::Theme::gold(), Color::controlBackground(), kAqua), 4.5);
    EXPECT_GE(contrast(orv::Theme::gold(), Color::controlBackground(), kDark), 4.5);
}

TEST(Theme, SystemPaletteKeepsItsLegibilityFloors) {
    for (const auto& ap : {kAqua, kDark}) {
        EXPECT_GE(contrast(Color::label(), Color::controlBackground(), ap), 4.5) << ap;
        EXPECT_GE(contrast(Color::label(), Color::underPageBackground(), ap), 4.5) << ap;
        EXPECT_GE(contrast(Color::secondaryLabel(), Color::controlBackground(), ap), 3.0) << ap;
        EXPECT_GE(contrast(orv::Theme::gold(), Color::windowBackground(), ap), 4.5) << ap;
        EXPECT_LT(Color::label().resolve(*Appearance::named(ap))->a, 1) << ap;
    }
    EXPECT_LT(contrast(Color::systemBlue(), Color::whiteColor(), kAqua), 4.5);
    EXPECT_LT(contrast(Color::white(0.72), Color::whiteColor(), kAqua), 4.5);
    for (const char* name : {"labelColor", "secondaryLabelColor", "tertiaryLabelColor", "separatorColor",
                             "underPageBackgroundColor"}) {
        Color c = std::string(name) == "labelColor"             ? Color::label()
                  : std::string(name) == "secondaryLabelColor"  ? Color::secondaryLabel()
                  : std::string(name) == "tertiaryLabelColor"   ? Color::tertiaryLabel()
                  : std::string(name) == "separatorColor"       ? Color::separator()
                                                                : Color::underPageBackground();
        EXPECT_TRUE(c.isCatalog()) << name;
        EXPECT_EQ(c.catalogName(), name);
    }
    EXPECT_FALSE(orv::Theme::gold().isCatalog());
}

TEST(Theme, FontsAndLabels) {
    auto serif = orv::Theme::serif(30);
    EXPECT_EQ(serif.pointSize(), 30);
    EXPECT_EQ(serif.weight(), FontWeight::Medium);
    EXPECT_EQ(serif.design(), FontDesign::Serif);
    EXPECT_EQ(orv::Theme::ui(12).weight(), FontWeight::Regular);

    auto label = orv::Theme::sectionLabel("Hidden items straße");
    const auto& text = label->attributedText();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), "HIDDEN ITEMS STRASSE");
    const auto& attrs = text->runs().front().attributes;
    EXPECT_EQ(attrs.kern, 1.6);
    EXPECT_EQ(attrs.font.pointSize(), 11);
    EXPECT_EQ(attrs.font.weight(), FontWeight::Semibold);
    EXPECT_EQ(*attrs.color.resolve(Appearance::aqua()), *orv::Theme::gold().resolve(Appearance::aqua()));

    auto title = orv::Theme::title("Arrangements");
    EXPECT_EQ(title->font().pointSize(), 30);
    EXPECT_EQ(title->font().design(), FontDesign::Serif);
    auto blurb = orv::Theme::blurb("Some longer explanation");
    EXPECT_EQ(blurb->font().pointSize(), 12.5);
    EXPECT_EQ(blurb->maximumNumberOfLines(), 0);
}

TEST(Theme, CardsCastASoftShadow) {
    auto card = orv::Theme::card({20, 20, 60, 40});
    EXPECT_EQ(card->cornerRadius, 14);
    EXPECT_EQ(card->borderWidth, 1);
    auto host = std::make_shared<ui::View>(Rect{0, 0, 100, 90});
    host->addSubview(card);
    auto bm = host->renderBitmap(2, Appearance::aqua());
    ASSERT_TRUE(bm);
    auto px = bm->pixels();
    // Inside: the opaque control background; just below the card: a faint shadow.
    EXPECT_EQ(px.at(100, 80)[3], 255);
    int below = px.alphaAt(100, 2 * (90 - 20) + 3);
    EXPECT_GT(below, 0);
    EXPECT_LT(below, 40);
}

// A card of a new size casts its shadow without blurring one anew, in
// either appearance: its shadow comes from one of its corners and blur.
TEST(Theme, ACardOfANewSizeBlursNoShadowAnew) {
    pictures::forget();
    auto host = std::make_shared<ui::View>(Rect{0, 0, 700, 500});
    auto card = orv::Theme::card({20, 20, 150, 90});
    host->addSubview(card);
    const size_t before = pictures::shadowsBlurred();
    ASSERT_TRUE(host->renderBitmap(2, Appearance::aqua()));
    const size_t blurred = pictures::shadowsBlurred();
    EXPECT_GT(blurred, before);
    for (Size size : {Size{151, 90}, Size{480, 220}, Size{640, 430.5}, Size{90, 300}}) {
        card->setFrameSize(size);
        for (const Appearance& look : {Appearance::aqua(), Appearance::darkAqua()}) {
            ASSERT_TRUE(host->renderBitmap(2, look));
            EXPECT_EQ(pictures::shadowsBlurred(), blurred) << size.width << " x " << size.height;
        }
    }
    pictures::forget();
}

// A card drawn again unchanged (a window redrawn for a change elsewhere) is
// copied from its first draw, pixel for pixel; a change of size, corners,
// colours, appearance or scale draws it afresh and shows.
TEST(Theme, ACardRedrawnUnchangedCopiesItsFirstDraw) {
    pictures::forget();
    auto host = std::make_shared<ui::View>(Rect{0, 0, 220, 140});
    auto card = orv::Theme::card({20, 20, 150, 90});
    host->addSubview(card);
    const auto render = [&](double scale, const Appearance& look) {
        auto bm = host->renderBitmap(scale, look);
        EXPECT_TRUE(bm);
        return bm ? bm->pixels() : PixelData{};
    };
    size_t drawn = pictures::drawnAfresh();
    PixelData shown = render(2, Appearance::aqua());
    EXPECT_EQ(pictures::drawnAfresh(), drawn + 1);
    EXPECT_TRUE(render(2, Appearance::aqua()) == shown);
    EXPECT_EQ(pictures::drawnAfresh(), drawn + 1) << "drawn again unchanged: its picture copied";

    struct Change {
        const char* what;
        std::function<void()> apply;
        double scale;
        Appearance look;
    };
    const Change changes[] = {
        {"wider", [&] { card->setFrameSize({180, 90}); }, 2, Appearance::aqua()},
        {"rounder", [&] { card->cornerRadius = 24; }, 2, Appearance::aqua()},
        {"dark", [] {}, 2, Appearance::darkAqua()},
        {"at 1x", [] {}, 1, Appearance::darkAqua()},
        {"a red border", [&] { card->borderColor = Color::srgb(1, 0, 0); }, 1, Appearance::darkAqua()},
        {"a tinted fill", [&] { card->fillColor = Color::srgb(0.9, 0.95, 1); }, 1, Appearance::darkAqua()},
    };
    for (const Change& c : changes) {
        c.apply();
        drawn = pictures::drawnAfresh();
        const PixelData now = render(c.scale, c.look);
        EXPECT_EQ(pictures::drawnAfresh(), drawn + 1) << c.what;
        EXPECT_FALSE(now == shown) << c.what;
        EXPECT_TRUE(render(c.scale, c.look) == now) << c.what;
        EXPECT_EQ(pictures::drawnAfresh(), drawn + 1) << c.what << ", drawn again";
        shown = now;
    }
    // The wider card covers what lay beside the narrower one.
    const PixelData wide = render(2, Appearance::aqua());
    EXPECT_EQ(wide.alphaAt(2 * 185, 2 * 60), 255);
    card->setFrameSize({150, 90});
    EXPECT_LT(render(2, Appearance::aqua()).alphaAt(2 * 185, 2 * 60), 40);
    pictures::forget();
}
