// Toggle looks: the catalogue and stored choice, every style at both stages,
// the drawn chevrons and curtain panels, and the symbol fallbacks.
#include <set>

#include <gtest/gtest.h>

#include "Orvelline/curtain/SeparatorSelfTest.hpp"
#include "Orvelline/curtain/ToggleStyle.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Symbols.hpp"

using namespace orv;
using platform::Appearance;
using platform::Color;
using platform::Image;
using platform::PixelData;
using platform::Size;

namespace {

constexpr const char* kToggle = "Orvelline hide toggle";
constexpr const char* kMarker = "Orvelline always-hidden line";

ToggleStyle styleOf(const char* id) { return *ToggleStyle::style(id); }

// Separate runs of ink along the image's middle pixel row.
int runsAcrossMiddle(const Image& img) {
    PixelData px = img.tiffRepresentation();
    int runs = 0;
    bool previous = false;
    for (int x = 0; x < px.width; ++x) {
        bool inked = px.alphaAt(x, px.height / 2) > 89;
        if (inked && !previous) ++runs;
        previous = inked;
    }
    return runs;
}

class ToggleStyles : public ::testing::Test {
protected:
    void TearDown() override { platform::symbols::clearMissing(); }
};

} // namespace

TEST_F(ToggleStyles, CatalogueAndStoredChoice) {
    const auto& all = ToggleStyle::all();
    ASSERT_EQ(all.size(), 10u);
    std::set<std::string> ids, names;
    for (const auto& t : all) ids.insert(t.id), names.insert(t.name);
    EXPECT_EQ(ids.size(), 10u);
    EXPECT_EQ(names.size(), 10u);
    EXPECT_EQ(ToggleStyle::fallback().id, "compact");
    EXPECT_EQ(styleOf("triple").drawnChevrons, 3);
    EXPECT_TRUE(styleOf("curtain").drawnCurtains);
    EXPECT_FALSE(ToggleStyle::style("definitely-not-a-style"));

    auto& store = platform::Defaults::standard();
    EXPECT_EQ(ToggleStyle::current().id, "compact");
    store.set("toggleStyle", platform::Value("Triangle")); // a name, not an id
    EXPECT_EQ(ToggleStyle::current().id, "compact");
    ToggleStyle::choose(styleOf("arrow"));
    EXPECT_EQ(store.getString("toggleStyle"), "arrow");
    EXPECT_EQ(ToggleStyle::current().id, "arrow");
}

TEST_F(ToggleStyles, EveryStyleDrawsBothStatesAtBothStagesWithOneHeight) {
    for (const auto& look : {Appearance::aqua(), Appearance::darkAqua()}) {
        Appearance::Scope scope(look);
        for (const auto& t : ToggleStyle::all()) {
            for (bool shut : {true, false}) {
                auto one = t.image(shut, 1), two = t.image(shut, 2);
                ASSERT_TRUE(one && two) << t.id << " shut=" << shut;
                EXPECT_EQ(one->size().height, ToggleStyle::imageHeight) << t.id;
                EXPECT_EQ(two->size().height, ToggleStyle::imageHeight) << t.id;
                EXPECT_EQ(one->accessibilityDescription(), kToggle) << t.id;
                EXPECT_EQ(two->accessibilityDescription(), kMarker) << t.id;
                EXPECT_TRUE(one->isTemplate() && two->isTemplate()) << t.id;
                EXPECT_GT(SeparatorSelfTest::inkAmount(*one), 5) << t.id;
                EXPECT_GT(SeparatorSelfTest::inkAmount(*two), 5) << t.id;
            }
        }
    }
    // The default style's marker is wider than its toggle, in both states.
    for (bool shut : {true, false})
        EXPECT_GT(ToggleStyle::fallback().image(shut, 2)->size().width,
                  ToggleStyle::fallback().image(shut, 1)->size().width);
}

TEST_F(ToggleStyles, StageTwoUsesThePairedSymbolElseDrawnChevrons) {
    // "chevron.compact.left" has no ".2" form; "chevron.left" has.
    auto paired = styleOf("compact").image(true, 2);
    ASSERT_TRUE(paired);
    auto reference = ToggleStyle::systemSymbol("chevron.left.2", kMarker);
    EXPECT_EQ(paired->size(), reference->size());
    EXPECT_EQ(paired->tiffRepresentation(), reference->tiffRepresentation());

    // No paired symbol: two drawn chevrons, 12 x 14, when the stage-1 symbol exists.
    for (const char* id : {"ellipsis", "triangle", "double"}) {
        auto drawn = styleOf(id).image(true, 2);
        ASSERT_TRUE(drawn) << id;
        EXPECT_EQ(drawn->size(), (Size{12, 14})) << id;
        EXPECT_EQ(drawn->tiffRepresentation(),
                  ToggleStyle::drawChevrons(2, true, Color::label(), true, kMarker).tiffRepresentation())
            << id;
    }
    platform::symbols::markMissing("chevron.left.2");
    EXPECT_EQ(styleOf("compact").image(true, 2)->size(), (Size{12, 14}));
    EXPECT_EQ(styleOf("compact").image(true, 1)->size().height, 14);

    // Without the stage-1 symbols there is nothing at either stage.
    platform::symbols::markMissing("ellipsis");
    EXPECT_FALSE(styleOf("ellipsis").image(true, 1));
    EXPECT_FALSE(styleOf("ellipsis").image(true, 2));
    const ToggleStyle nothing{"x", "x", "x", {"no.such.symbol.at.all"}, {"no.such.symbol.at.all"}, std::nullopt, false};
    EXPECT_FALSE(nothing.legacyImage(true));
    EXPECT_FALSE(nothing.image(false, 2));
}

TEST_F(ToggleStyles, DrawnChevronsAndCurtainsHaveTheirSizesAndShapes) {
    const ToggleStyle triple = styleOf("triple");
    auto one = triple.image(true, 1);
    EXPECT_EQ(one->size(), (Size{8, 14}));
    EXPECT_EQ(runsAcrossMiddle(*one), 1);
    auto legacy = triple.legacyImage(true);
    EXPECT_EQ(legacy->size(), (Size{16, 14}));
    EXPECT_EQ(runsAcrossMiddle(*legacy), 3);
    EXPECT_NE(SeparatorSelfTest::positionSignature(triple.image(true, 1)),
              SeparatorSelfTest::positionSignature(triple.image(false, 1)));
    EXPECT_NE(ToggleStyle::drawChevrons(2, true, Color::black(), true, "").tiffRepresentation(),
              ToggleStyle::drawChevrons(2, false, Color::black(), true, "").tiffRepresentation());

    const ToggleStyle curtain = styleOf("curtain");
    const double widths[] = {7.4, 12.4, 17.4};
    for (int stage = 1; stage <= 3; ++stage) {
        auto img = curtain.image(true, stage);
        EXPECT_NEAR(img->size().width, widths[stage - 1], 1e-9);
        EXPECT_EQ(img->size().height, 14);
        EXPECT_EQ(SeparatorSelfTest::blobCount(img), stage);
    }
    EXPECT_EQ(SeparatorSelfTest::blobCount(curtain.image(false, 1)), 1);
    EXPECT_NE(SeparatorSelfTest::positionSignature(curtain.image(true, 1)),
              SeparatorSelfTest::positionSignature(curtain.image(false, 1)));
    EXPECT_EQ(SeparatorSelfTest::blobCount(ToggleStyle::pairedCurtainDecoy()), 2);
    EXPECT_EQ(ToggleStyle::pairedCurtainDecoy().size(), (Size{12.8, 14}));
    EXPECT_EQ(curtain.legacyImage(true), std::nullopt);

    // Direction-less symbols are identical in both states.
    EXPECT_EQ(styleOf("ellipsis").image(true)->tiffRepresentation(),
              styleOf("ellipsis").image(false)->tiffRepresentation());
}

TEST_F(ToggleStyles, ColourFollowsTheDividerSwatch) {
    const auto gold = SeparatorStyle::swatches()[1];
    for (const auto& t : ToggleStyle::all()) {
        for (int stage : {1, 2}) {
            auto img = t.image(true, stage, gold);
            ASSERT_TRUE(img) << t.id;
            EXPECT_FALSE(img->isTemplate()) << t.id;
            EXPECT_EQ(img->accessibilityDescription(), stage == 1 ? kToggle : kMarker) << t.id;
            // The most opaque pixel carries the gold.
            PixelData px = img->tiffRepresentation();
            std::array<uint8_t, 4> best{};
            for (int y = 0; y < px.height; ++y)
                for (int x = 0; x < px.width; ++x)
                    if (px.at(x, y)[3] > best[3]) best = px.at(x, y);
            EXPECT_NEAR(best[0], 0.72 * 255, 2) << t.id;
            EXPECT_NEAR(best[2], 0.20 * 255, 2) << t.id;
        }
    }
    platform::Defaults::standard().set("separatorColor", platform::Value("gold"));
    EXPECT_FALSE(ToggleStyle::current().image(true)->isTemplate());
    EXPECT_TRUE(ToggleStyle::current().image(true, 1, SeparatorStyle::swatches()[0])->isTemplate());
}
