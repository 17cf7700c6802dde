// The clock's fixed lists: the ready-made formats, the pieces with their
// labels, the world cities, and a literal's stored code decoding back to
// exactly what was typed.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Orvelline/clock/ClockCatalogs.hpp"
#include "Orvelline/clock/WorldClock.hpp"

using orv::ClockFormat;
using orv::ClockToken;
using Kind = ClockToken::Kind;
namespace Catalog = orv::ClockTokenCatalog;
namespace Presets = orv::ClockPresets;

namespace {

std::vector<std::string> codes(const ClockFormat& f) {
    std::vector<std::string> out;
    for (const auto& t : f.tokens) out.push_back(t.encoded());
    return out;
}

} // namespace

TEST(ClockCatalogs, LabelsComeFromTheCatalogTheCodeOrTheLiteralItself) {
    const struct {
        ClockToken token;
        std::string label;
    } cases[] = {
        {Kind::hour24Padded, "Hour 24 (15)"},
        {Kind::hour24, "H"}, // not offered: shown by its code
        {Kind::monthNumber, "M"},
        {Kind::calendarGlyph, "Calendar glyph"},
        {ClockToken::literal(" "), "space"},
        {ClockToken::literal("  \t"), "space"},
        {ClockToken::literal(""), "(empty)"},
        {ClockToken::literal(" || "), "\" || \""},
        {ClockToken::literal(":"), "\":\""},
    };
    for (const auto& c : cases) EXPECT_EQ(Catalog::label(c.token), c.label) << c.label;
}

TEST(ClockCatalogs, EighteenPiecesAndNeitherBareHourNorMonthNumber) {
    const auto& all = Catalog::all();
    ASSERT_EQ(all.size(), 18u);
    EXPECT_EQ(all.front().label, "Hour (3)");
    EXPECT_EQ(all.back().label, "Colon (:)");
    EXPECT_EQ(all.back().token, ClockToken::literal(":"));
    for (const auto& e : all) {
        EXPECT_NE(e.token.kind(), Kind::hour24) << e.label;
        EXPECT_NE(e.token.kind(), Kind::monthNumber) << e.label;
    }
}

TEST(ClockCatalogs, TheFirstPresetIsTheDefaultAndOnlyEqualCodesMatch) {
    const auto& all = Presets::all();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0].name, "Your format: 3:34PM || Jul 26");
    EXPECT_EQ(codes(all[0].format), codes(ClockFormat::kelvaroDefault()));
    EXPECT_EQ(Presets::indexOf(ClockFormat::kelvaroDefault()), 0);
    EXPECT_EQ(codes(all[3].format), (std::vector<std::string>{"HH", "':'", "mm"}));
    EXPECT_EQ(Presets::indexOf(all[5].format), 5);
    ClockFormat other = all[3].format;
    other.tokens.push_back(Kind::second);
    EXPECT_EQ(Presets::indexOf(other), -1);
}

TEST(ClockCatalogs, CustomTextDecodesBackExactlyQuotesAndSpacesIncluded) {
    for (const std::string text : {"", " ", " || h", "it's", "'", "''", "a 'quoted' b"}) {
        const auto back = ClockToken::decode(ClockToken::literal(text).encoded());
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(*back, ClockToken::literal(text)) << text;
    }
}

TEST(ClockCatalogs, TwentyCitiesTheBuiltInSixFirst) {
    const auto& all = orv::WorldClockCatalog::all();
    ASSERT_EQ(all.size(), 20u);
    const auto& six = orv::WorldClocks::recoveredDefault();
    ASSERT_EQ(six.size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(all[i], six[i]);
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"London", "Europe/London"},       {"Cheyenne", "America/Denver"},   {"Paris", "Europe/Paris"},
        {"Athens", "Europe/Athens"},       {"Tokyo", "Asia/Tokyo"},          {"Los Angeles", "America/Los_Angeles"},
        {"New York", "America/New_York"},  {"Chicago", "America/Chicago"},   {"Mexico City", "America/Mexico_City"},
        {"S\u00E3o Paulo", "America/Sao_Paulo"}, {"Lisbon", "Europe/Lisbon"}, {"Madrid", "Europe/Madrid"},
        {"Rome", "Europe/Rome"},           {"Istanbul", "Europe/Istanbul"},  {"Dubai", "Asia/Dubai"},
        {"Mumbai", "Asia/Kolkata"},        {"Singapore", "Asia/Singapore"},  {"Hong Kong", "Asia/Hong_Kong"},
        {"Sydney", "Australia/Sydney"},
    };
    EXPECT_EQ(all[0].timezone, "America/New_York");
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(all[i + 1].city, rows[i].first);
        EXPECT_EQ(all[i + 1].timezone, rows[i].second) << rows[i].first;
    }
    for (const auto& c : all) EXPECT_EQ(c.flag.size(), 8u) << c.city;
}
