// The Mac name's look: the stored choices, the owner and model lines, the
// automatic colour, the contrast solver and the drawn image.
#include <gtest/gtest.h>

#include "Orvelline/readouts/MacNameLook.hpp"
#include "platform/defaults/Defaults.hpp"

using namespace orv;
namespace look = orv::MacNameLook;
using platform::Color;
using platform::Value;

namespace {

class MacNameLookTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const char* key : {look::styleKey, look::colorKey, look::hexKey, look::whenKey, look::textKey})
            (void)platform::Defaults::standard().remove(key);
    }
    static void set(const char* key, const Value& v) { ASSERT_TRUE(platform::Defaults::standard().set(key, v)); }
};

Color hex(const char* text) { return *look::parseHex(std::string(text)); }

TEST(MacNameSplit, OwnerOverModelElseTheMostEvenLines) {
    using S = look::Split;
    const struct {
        const char* name;
        S split;
    } cases[] = {
        {"Kelvaro\u2019s Mac Studio", {"Kelvaro\u2019s", "Mac Studio"}},
        {"Kelvaro's MacBook Pro", {"Kelvaro's", "MacBook Pro"}},
        {"The Users' Mac mini", {"The Users'", "Mac mini"}},
        {"Den Macbook Pro Lab (M1 Max)", {"Den Macbook Pro", "Lab (M1 Max)"}},
        {"  Den   Macbook  Pro Lab (M1 Max) ", {"Den Macbook Pro", "Lab (M1 Max)"}},
        {"Den Air", {std::nullopt, "Den Air"}},
        {"Mac of Kel's", {std::nullopt, "Mac of Kel's"}},             // possessive last, 12 characters
        {"Studio of Kelvaro's", {"Studio of", "Kelvaro's"}},          // possessive last, longer: balanced
        {"Supercalifragilistic", {std::nullopt, "Supercalifragilistic"}}, // one long word
        {"aaaa bbbb cccc", {"aaaa", "bbbb cccc"}},                    // a tie keeps the earlier point
        {"Mac\tStudio Lab Room", {"Mac\tStudio", "Lab Room"}},        // only spaces part words
        {"a bb ccc dddd eeeee", {"a bb ccc", "dddd eeeee"}},         // spaces count in each line's length
    };
    for (const auto& c : cases) EXPECT_EQ(look::split(c.name), c.split) << c.name;
}

TEST(MacNameColour, TheHashPicksAStablePaletteColour) {
    EXPECT_EQ(look::stableHash(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(look::stableHash("abc"), 0xe71fa2190541574bull);
    EXPECT_EQ(look::hexString(look::automatic("")), "#D03E8C");
    EXPECT_EQ(look::hexString(look::automatic("abc")), "#9B4DD8");
}

TEST(MacNameColour, TheSolverMixesTheColourItselfUntilItClears) {
    const Color teal = look::palette()[0];
    EXPECT_EQ(look::hexString(look::solved(teal, false)), "#085F5D") << "step 16 toward black";
    // Step 11 toward white: each channel c + 0.275 (1 - c), halves rounded away from zero.
    const Color dark = look::solved(teal, true);
    auto mixed = [](int step, double c) { return c / 255 + 0.025 * step * (1 - c / 255); };
    EXPECT_TRUE(look::sameColor(dark, Color::srgb(mixed(11, 14), mixed(11, 159), mixed(11, 155))));
    EXPECT_GE(look::contrast(dark, look::darkGround()), 4.5);
    EXPECT_LT(look::contrast(Color::srgb(mixed(10, 14), mixed(10, 159), mixed(10, 155)), look::darkGround()), 4.5);
    for (const Color& c : look::palette()) {
        EXPECT_GE(look::contrast(look::solved(c, false), look::lightGround()), 4.5) << look::hexString(c);
        EXPECT_GE(look::contrast(look::solved(c, true), look::darkGround()), 4.5) << look::hexString(c);
    }
    EXPECT_EQ(look::hexString(look::solved(Color::black(), false)), "#000000") << "a clearing colour stays";

    const Color pair = look::solvedPair(teal);
    EXPECT_EQ(*pair.resolve(platform::Appearance::aqua()), *look::solved(teal, false).srgbComponents());
    EXPECT_EQ(*pair.resolve(platform::Appearance::darkAqua()), *dark.srgbComponents());
}

TEST(MacNameColour, HexTextsParseOnlyAsSixDigits) {
    const struct {
        std::optional<std::string> text;
        std::optional<std::string> hex;
    } cases[] = {{"0e9f9b", "#0E9F9B"}, {" #0E9F9B ", "#0E9F9B"}, {"\t#0e9F9b", "#0E9F9B"}, {"0E9F9", std::nullopt},
                 {"0E9F9B00", std::nullopt}, {"##0E9F9B", std::nullopt}, {"teal", std::nullopt},
                 {"+E9F9B", std::nullopt}, {"", std::nullopt}, {std::nullopt, std::nullopt}};
    for (const auto& c : cases) {
        const auto parsed = look::parseHex(c.text);
        EXPECT_EQ(parsed ? std::optional(look::hexString(*parsed)) : std::nullopt, c.hex) << c.text.value_or("(none)");
    }
}

TEST_F(MacNameLookTest, StoredChoicesReadTheirDefaultsWhenMissingOrUnusable) {
    EXPECT_EQ(look::style(), look::Style::stacked);
    EXPECT_TRUE(look::colored());
    EXPECT_EQ(look::when(), look::When::ombrel);
    set(look::styleKey, Value("LINE"));
    set(look::colorKey, Value("no"));
    set(look::whenKey, Value("Always"));
    EXPECT_EQ(look::style(), look::Style::stacked);
    EXPECT_TRUE(look::colored());
    EXPECT_EQ(look::when(), look::When::ombrel);
    set(look::styleKey, Value("line"));
    set(look::colorKey, Value(false));
    set(look::whenKey, Value("off"));
    EXPECT_EQ(look::style(), look::Style::line);
    EXPECT_FALSE(look::colored());
    EXPECT_EQ(look::when(), look::When::off);
    EXPECT_FALSE(look::styleFromRaw("Stacked"));
    EXPECT_EQ(look::whenFromRaw("always"), look::When::always);
}

TEST_F(MacNameLookTest, TheCustomTextAndColourAreStoredTrimmed) {
    look::setText("  Studio\t");
    EXPECT_EQ(look::displayName("Kelvaro\u2019s Mac Studio"), "Studio");
    set(look::textKey, Value(" \t "));
    EXPECT_EQ(look::displayName("Den Air"), "Den Air") << "a text of spaces is no custom text";
    look::setText(" ");
    EXPECT_FALSE(platform::Defaults::standard().get(look::textKey));

    const std::string name = "Kelvaro\u2019s Mac Studio";
    EXPECT_TRUE(look::sameColor(look::base(name), look::automatic(name)));
    look::setHex(hex("#123456"));
    EXPECT_EQ(platform::Defaults::standard().getString(look::hexKey), "#123456");
    EXPECT_EQ(look::hexString(look::base(name)), "#123456");
    EXPECT_EQ(*look::autoTint(name).resolve(platform::Appearance::aqua()),
              *look::solved(look::automatic(name), false).srgbComponents())
        << "the automatic tint ignores the chosen colour";
    EXPECT_EQ(*look::tint(name).resolve(platform::Appearance::aqua()), *look::solved(hex("#123456"), false).srgbComponents());
    look::setHex(std::nullopt);
    EXPECT_FALSE(platform::Defaults::standard().get(look::hexKey));
}

TEST(MacNameShown, TheConditionAndTheViewers) {
    using W = look::When;
    EXPECT_TRUE(look::shown(W::always, 0));
    EXPECT_FALSE(look::shown(W::off, 3));
    EXPECT_FALSE(look::shown(W::ombrel, 0));
    EXPECT_TRUE(look::shown(W::ombrel, 1));
    EXPECT_TRUE(look::shown(W::ombrel, 4));
}

TEST_F(MacNameLookTest, TwoLinesStandNarrowAndLowAndTheImageNamesWhatItDraws) {
    const std::string name = "Kelvaro\u2019s Mac Studio";
    const auto stacked = look::image(name, look::Style::stacked, true, 0, false);
    const auto line = look::image(name, look::Style::line, true, 0, false);
    EXPECT_GT(stacked.size().width, 20);
    EXPECT_LT(stacked.size().width, 0.65 * line.size().width);
    EXPECT_LE(stacked.size().height, 19);
    EXPECT_FALSE(stacked.isTemplate());
    EXPECT_EQ(stacked.accessibilityDescription(), name);
    EXPECT_EQ(look::image(name, look::Style::line, true, 5, false).size().width, line.size().width + 5);

    look::setText("Den Air");
    EXPECT_EQ(look::image(name).accessibilityDescription(), "Den Air") << "the custom text, with overrides";
    EXPECT_EQ(look::image(name, std::nullopt, std::nullopt, 0, false).accessibilityDescription(), name);
    EXPECT_TRUE(look::image(name).rasterize()) << "the image draws";
}

TEST(MacNameBeside, TheNameFollowsTheItemImage) {
    const auto name = look::image("Den Air", look::Style::line, true, 0, false);
    const auto alone = look::beside(std::nullopt, name);
    EXPECT_EQ(alone.size(), name.size());
    EXPECT_EQ(alone.accessibilityDescription(), "Den Air");
    auto item = *platform::Image::withHandler({18, 30}, false, [](platform::Context&, const platform::Rect&) { return true; });
    item.setTemplate(true);
    const auto joined = look::beside(item, name, 4);
    EXPECT_EQ(joined.size().width, 18 + 4 + name.size().width);
    EXPECT_EQ(joined.size().height, std::max(30.0, name.size().height));
    EXPECT_FALSE(joined.isTemplate());
    EXPECT_EQ(joined.accessibilityDescription(), "Den Air");
}

TEST(MacNameLook, TheSelfTestPassesEveryCheck) {
    std::vector<std::string> failed;
    int checks = 0;
    look::selfTest([&](bool ok, const std::string& what) {
        ++checks;
        if (!ok) failed.push_back(what);
    });
    EXPECT_EQ(checks, 14);
    EXPECT_TRUE(failed.empty()) << failed.front();
}

} // namespace
