// Divider looks: the catalogue, the stored choices with their fallbacks, and
// the marks as they land in pixels, in both variants and both appearances.
#include <set>

#include <gtest/gtest.h>

#include "Orvelline/curtain/SeparatorSelfTest.hpp"
#include "Orvelline/curtain/SeparatorStyle.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Symbols.hpp"

using namespace orv;
using platform::Appearance;
using platform::Image;
using platform::PixelData;

namespace {

platform::Defaults& store() { return platform::Defaults::standard(); }

PixelData pixels(const Image& img) { return img.tiffRepresentation(); }

class SeparatorStyles : public ::testing::Test {
protected:
    void TearDown() override { platform::symbols::clearMissing(); }
};

} // namespace

TEST_F(SeparatorStyles, CatalogueIsDistinctExplainedAndFallsBackToTheBarLine) {
    const auto& all = SeparatorStyle::all();
    ASSERT_EQ(all.size(), 13u);
    std::set<std::string> ids, names;
    for (const auto& s : all) {
        ids.insert(s.id);
        names.insert(s.name);
        EXPECT_GT(s.detail.size(), 20u) << s.id;
        EXPECT_GT(s.width, 0) << s.id;
    }
    EXPECT_EQ(ids.size(), 13u);
    EXPECT_EQ(names.size(), 13u);
    EXPECT_EQ(SeparatorStyle::fallback().id, "barline");
    EXPECT_EQ(SeparatorStyle::fallback().width, 8);
    EXPECT_EQ(all[3].id, "repeat");
    EXPECT_EQ(all[11].name, "Double chevron");
    EXPECT_FALSE(SeparatorStyle::style("no-such-style"));
    EXPECT_FALSE(SeparatorStyle::style("Barline")); // exact, case-sensitive
    EXPECT_EQ(SeparatorStyle::style("coda")->width, 14);

    const auto& swatches = SeparatorStyle::swatches();
    ASSERT_EQ(swatches.size(), 7u);
    EXPECT_FALSE(swatches[0].color);
    for (size_t i = 1; i < swatches.size(); ++i) {
        EXPECT_TRUE(swatches[i].color) << swatches[i].id;
    }
    EXPECT_EQ(swatches[1].id, "gold");
    EXPECT_EQ(*swatches[1].color->resolve(Appearance::aqua()), (platform::RGBA{0.72, 0.55, 0.20, 1}));
    EXPECT_TRUE(swatches[1] == swatches[1]);
    EXPECT_FALSE(swatches[1] == swatches[2]);
}

TEST_F(SeparatorStyles, StoredChoicesResolveWithFallbacks) {
    struct Case {
        std::optional<platform::Value> stored;
        std::string style;
        std::string swatch;
    } cases[] = {
        {std::nullopt, "barline", "auto"},
        {platform::Value("no-such-style"), "barline", "auto"},
        {platform::Value(int64_t(3)), "barline", "auto"}, // not a string
        {platform::Value("Coda"), "barline", "auto"},     // a name, not an id
        {platform::Value("coda"), "coda", "auto"},
        {platform::Value("gold"), "barline", "gold"},
    };
    for (const auto& c : cases) {
        for (const char* key : {SeparatorStyle::styleKey, SeparatorStyle::colorKey}) {
            if (c.stored) store().set(key, *c.stored);
            else store().remove(key);
        }
        EXPECT_EQ(SeparatorStyle::current().id, c.style);
        EXPECT_EQ(SeparatorStyle::currentSwatch().id, c.swatch);
    }
    SeparatorStyle::choose(*SeparatorStyle::style("fermata"));
    SeparatorStyle::chooseColor(SeparatorStyle::swatches()[5]);
    EXPECT_EQ(store().getString("separatorStyle"), "fermata");
    EXPECT_EQ(store().getString("separatorColor"), "blue");
    EXPECT_EQ(SeparatorStyle::current().id, "fermata");
    EXPECT_EQ(SeparatorStyle::currentSwatch().name, "Blue");
}

TEST_F(SeparatorStyles, EveryStyleDrawsBothVariantsInBothAppearances) {
    for (const auto& look : {Appearance::aqua(), Appearance::darkAqua()}) {
        Appearance::Scope scope(look);
        for (const auto& s : SeparatorStyle::all()) {
            Image main = s.image(false, "Orvelline divider");
            Image hidden = s.image(true, "Orvelline always-hidden divider");
            EXPECT_EQ(main.size(), (platform::Size{s.width, 18})) << s.id;
            EXPECT_EQ(hidden.size(), main.size()) << s.id;
            EXPECT_TRUE(main.isTemplate());
            EXPECT_EQ(main.accessibilityDescription(), "Orvelline divider");
            EXPECT_EQ(hidden.accessibilityDescription(), "Orvelline always-hidden divider");
            const double a = SeparatorSelfTest::inkAmount(main), b = SeparatorSelfTest::inkAmount(hidden);
            if (s.id == "invisible") {
                EXPECT_EQ(a, 0);
                EXPECT_EQ(b, 0);
                continue;
            }
            EXPECT_GT(a, 1) << s.id << " " << look.name();
            EXPECT_GT(b, 0.5) << s.id << " " << look.name();
            EXPECT_LT(b, 0.95 * a) << s.id << " " << look.name();
        }
    }
}

TEST_F(SeparatorStyles, ColourChangesTheInkNotTheShape) {
    const SeparatorStyle bar = SeparatorStyle::fallback();
    const auto& swatches = SeparatorStyle::swatches();
    Image automatic = bar.image(false, "d", swatches[0]);
    Image gold = bar.image(false, "d", swatches[1]);
    EXPECT_TRUE(automatic.isTemplate());
    EXPECT_FALSE(gold.isTemplate());
    EXPECT_EQ(SeparatorSelfTest::footprint(gold), SeparatorSelfTest::footprint(automatic));
    EXPECT_GT(SeparatorSelfTest::inkAmount(gold), SeparatorSelfTest::inkAmount(automatic));
    auto px = pixels(gold).at(7, 18);
    EXPECT_EQ(px[3], 255);
    EXPECT_NEAR(px[0], 0.72 * 255, 1);
    EXPECT_NEAR(px[2], 0.20 * 255, 1);

    // The swatch is resolved when the image is made, not when it is drawn.
    store().set("separatorColor", platform::Value("red"));
    Image red = bar.image(false, "d");
    store().set("separatorColor", platform::Value("gold"));
    EXPECT_NEAR(pixels(red).at(7, 18)[0], 0.80 * 255, 1);

    EXPECT_GT(std::abs(SeparatorSelfTest::inkAmount(bar.image(false, "d")) -
                       SeparatorSelfTest::inkAmount(SeparatorStyle::style("repeat")->image(false, "d"))),
              1);
}

TEST_F(SeparatorStyles, DashedBarIsThreePointsOfInkAndTwoOfGap) {
    const auto gold = SeparatorStyle::swatches()[1];
    PixelData solid = pixels(SeparatorStyle::fallback().image(false, "d", gold));
    PixelData dashed = pixels(SeparatorStyle::fallback().image(true, "d", gold));
    ASSERT_EQ(dashed.height, 36);
    // Column 7 is the bar (x 3.5...4.5 points); rows from the top at 2 px a point.
    for (int row = 0; row < 36; ++row) {
        const double yUp = 18 - (row + 0.5) / 2; // the row's centre, y up
        const bool inSpan = yUp > 2 && yUp < 16;
        EXPECT_EQ(solid.alphaAt(7, row), inSpan ? 255 : 0) << row;
        const bool inDash = (yUp > 2 && yUp < 5) || (yUp > 7 && yUp < 10) || (yUp > 12 && yUp < 15);
        EXPECT_EQ(dashed.alphaAt(7, row), inDash ? 255 : 0) << row;
    }
    EXPECT_EQ(solid.alphaAt(6, 18), 0);
    EXPECT_EQ(solid.alphaAt(9, 18), 0);
}

TEST_F(SeparatorStyles, MissingSymbolFallsBackToTheBarLine) {
    const auto gold = SeparatorStyle::swatches()[1];
    const SeparatorStyle note = *SeparatorStyle::style("note");
    const SeparatorStyle plainBar{"barline", "Bar", "A bar line as wide as the note.", note.width};
    PixelData withSymbol = pixels(note.image(false, "d", gold));
    EXPECT_NE(withSymbol, pixels(plainBar.image(false, "d", gold)));

    platform::symbols::markMissing("music.note");
    for (bool hidden : {false, true})
        EXPECT_EQ(pixels(note.image(hidden, "d", gold)), pixels(plainBar.image(hidden, "d", gold))) << hidden;

    // An id this build does not know draws the bar line too.
    const SeparatorStyle stranger{"from-a-newer-version", "New", "A style a later version stored.", note.width};
    EXPECT_EQ(pixels(stranger.image(false, "d", gold)), pixels(plainBar.image(false, "d", gold)));
}

TEST_F(SeparatorStyles, SymbolStylesDrawCentredAndFainterWhenAlwaysHidden) {
    const auto gold = SeparatorStyle::swatches()[1];
    for (const char* id : {"note", "chevron", "chevron2"}) {
        const SeparatorStyle s = *SeparatorStyle::style(id);
        PixelData main = pixels(s.image(false, "d", gold));
        PixelData hidden = pixels(s.image(true, "d", gold));
        int maxMain = 0, maxHidden = 0, left = main.width, right = -1;
        for (int y = 0; y < main.height; ++y)
            for (int x = 0; x < main.width; ++x) {
                maxMain = std::max<int>(maxMain, main.alphaAt(x, y));
                maxHidden = std::max<int>(maxHidden, hidden.alphaAt(x, y));
                if (main.alphaAt(x, y) > 0) left = std::min(left, x), right = std::max(right, x);
            }
        EXPECT_EQ(maxMain, 255) << id;
        EXPECT_NEAR(maxHidden, 0.45 * 255, 2) << id;
        // Roughly centred: the margins differ by at most a point.
        EXPECT_LE(std::abs(left - (main.width - 1 - right)), 2) << id;
    }
}
