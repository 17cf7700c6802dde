// The clock's format, its two renderings, the calendar glyph and its
// colours, and world clocks.
#include <gtest/gtest.h>

#include <cmath>

#include "Orvelline/clock/CalendarGlyph.hpp"
#include "Orvelline/clock/ClockFormat.hpp"
#include "Orvelline/clock/WorldClock.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Context.hpp"
#include "tests/support/TimeFixtures.hpp"

using namespace orv;
using platform::Defaults;
using platform::Value;
using Kind = ClockToken::Kind;

namespace {

// New York in English, whatever the process's own locale (pinned to German).
struct ClockFormatTest : ::testing::Test {
    timetest::PinnedDefaults pinned{"Asia/Kolkata", "de_DE"};
    platform::intl::Calendar ny = timetest::newYork();
    void TearDown() override {
        for (const char* key : {ClockFormat::defaultsKey, BarText::benchFontSizeKey, BarText::benchBaselineOffsetKey,
                                CalendarGlyph::accentKey, WorldClocks::defaultsKey})
            Defaults::standard().remove(key);
    }
    double at(int y, int mo, int d, int h, int mi) { return timetest::at(ny, y, mo, d, h, mi); }
};

std::vector<ClockToken> tokensOf(const std::vector<std::string>& codes) {
    Defaults::standard().set(ClockFormat::defaultsKey, Value([&] {
                                 platform::ValueArray a;
                                 for (auto& c : codes) a.push_back(Value(c));
                                 return a;
                             }()));
    return ClockFormat::load().tokens;
}

} // namespace

TEST_F(ClockFormatTest, CodesRoundTripAndLoadLeniently) {
    for (const char* text : {"a'", "it's", "", " || ", "'", "''x"}) {
        const ClockToken t = ClockToken::literal(text);
        EXPECT_EQ(ClockToken::decode(t.encoded()), t) << text;
    }
    EXPECT_EQ(ClockToken::literal("a'").encoded(), "'a''");
    EXPECT_EQ(ClockToken::decode("''"), ClockToken::literal(""));
    EXPECT_FALSE(ClockToken::decode("'"));
    EXPECT_FALSE(ClockToken::decode("HHH"));
    std::vector<std::string> codes;
    for (const auto& t : ClockFormat::kelvaroDefault().tokens) codes.push_back(t.encoded());
    EXPECT_EQ(codes, (std::vector<std::string>{"h", "':'", "mm", "a", "' || '", "MMM", "' '", "icon-calendar-day"}));

    EXPECT_EQ(tokensOf({"h", ":", "mm"}), (std::vector<ClockToken>{Kind::hour12, Kind::minute}));
    EXPECT_EQ(tokensOf({"'", "x"}), ClockFormat::kelvaroDefault().tokens);
    Defaults::standard().set(ClockFormat::defaultsKey, Value(platform::ValueArray{Value("h"), Value(3)}));
    EXPECT_EQ(ClockFormat::load().tokens, ClockFormat::kelvaroDefault().tokens);
    ClockFormat{{Kind::hour24Padded, ClockToken::literal("h"), Kind::second}}.save();
    EXPECT_EQ(ClockFormat::load().tokens,
              (std::vector<ClockToken>{Kind::hour24Padded, ClockToken::literal("h"), Kind::second}));
    EXPECT_TRUE(ClockFormat::load().showsSeconds());
    EXPECT_FALSE(ClockFormat::kelvaroDefault().showsSeconds());
}

TEST_F(ClockFormatTest, TokensAndTheDefaultFormatReadInTheCallersCalendar) {
    struct Case {
        int mo, d, h, mi;
        const char* plain;
    } cases[] = {
        {7, 26, 11, 54, "11:54AM || Jul 26"}, {7, 26, 0, 5, "12:05AM || Jul 26"}, {7, 26, 12, 0, "12:00PM || Jul 26"},
        {1, 9, 9, 7, "9:07AM || Jan 9"},      {12, 31, 23, 59, "11:59PM || Dec 31"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClockFormat::kelvaroDefault().plainText(at(2026, c.mo, c.d, c.h, c.mi), ny), c.plain);

    struct TokenCase {
        Kind kind;
        int h, mi;
        const char* text;
    } tokens[] = {
        {Kind::hour12, 0, 30, "12"},  {Kind::hour12Padded, 0, 30, "12"}, {Kind::hour24, 0, 30, "0"},
        {Kind::hour24Padded, 0, 30, "00"}, {Kind::ampmUpper, 0, 30, "AM"}, {Kind::hour12, 12, 0, "12"},
        {Kind::ampmUpper, 12, 0, "PM"}, {Kind::hour12, 13, 5, "1"}, {Kind::hour12Padded, 13, 5, "01"},
        {Kind::minute, 13, 5, "05"}, {Kind::ampmLower, 13, 5, "pm"}, {Kind::year, 13, 5, "2026"},
        {Kind::weekdayFull, 13, 5, "Sunday"}, {Kind::monthFull, 13, 5, "July"}, {Kind::weekNumber, 13, 5, "31"},
    };
    for (const auto& c : tokens)
        EXPECT_EQ(ClockToken(c.kind).text(at(2026, 7, 26, c.h, c.mi), ny), c.text) << ClockToken(c.kind).encoded();
    EXPECT_FALSE(ClockToken(Kind::calendarGlyph).text(at(2026, 7, 26, 1, 0), ny));
    const platform::intl::Calendar german("America/New_York", "de_DE");
    EXPECT_EQ(ClockToken(Kind::monthFull).text(at(2026, 3, 26, 1, 0), german), "März") << "the caller's locale";
}

TEST_F(ClockFormatTest, TheBarTextHoldsTheGlyphAsOneAttachmentOnTheSharedFontAndBaseline) {
    const double t = at(2026, 7, 26, 11, 54);
    const auto bar = ClockFormat::kelvaroDefault().attributedText(t, ny);
    int attachments = 0;
    std::string text;
    for (const auto& run : bar.runs()) {
        if (run.attributes.attachment) {
            ++attachments;
            const auto& a = *run.attributes.attachment;
            EXPECT_EQ(a.image.size().width, 16);
            EXPECT_FALSE(a.image.isTemplate());
            const platform::Font font = BarText::font();
            EXPECT_NEAR(a.bounds.origin.y, (font.capHeight() - 16) * 0.5 - 0.5, 1e-9);
            continue;
        }
        text += run.text;
        EXPECT_EQ(run.attributes.font, platform::Font::monospacedDigit(13));
        EXPECT_TRUE(run.attributes.font.hasMonospacedDigits());
        EXPECT_EQ(run.attributes.baselineOffset, -1);
    }
    EXPECT_EQ(attachments, 1);
    EXPECT_EQ(text, "11:54AM || Jul ") << "no day number where the glyph stands";

    Defaults::standard().set(BarText::benchFontSizeKey, Value(13.5));
    Defaults::standard().set(BarText::benchBaselineOffsetKey, Value(0.0));
    const auto bench = ClockFormat{{Kind::calendarGlyph}}.attributedText(t, ny);
    ASSERT_EQ(bench.runs().size(), 1u);
    EXPECT_EQ(bench.runs()[0].attributes.attachment->image.size().width, 17) << "16.5 rounded away from zero";
    EXPECT_EQ(ClockFormat::barMetrics().textLift, 0);
}

TEST_F(ClockFormatTest, ABenchValueOutOfRangeReadsAsAbsent) {
    const struct Case {
        const char* name;
        Value size, lift;
        double wantSize, wantLift;
    } cases[] = {
        {"in range", Value(20.0), Value(-4.5), 20, -4.5},
        {"at the bounds", Value(8.0), Value(10.0), 8, 10},
        {"huge", Value(1e300), Value(1e300), platform::Font::menuBarFontSize, BarText::defaultLift},
        {"too small", Value(7.9), Value(-10.5), platform::Font::menuBarFontSize, BarText::defaultLift},
        {"too large", Value(200.0), Value(11.0), platform::Font::menuBarFontSize, BarText::defaultLift},
        {"not finite", Value(std::nan("")), Value(INFINITY), platform::Font::menuBarFontSize, BarText::defaultLift},
        {"not a number", Value("13"), Value(true), platform::Font::menuBarFontSize, BarText::defaultLift},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Defaults::standard().set(BarText::benchFontSizeKey, c.size);
        Defaults::standard().set(BarText::benchBaselineOffsetKey, c.lift);
        EXPECT_EQ(BarText::metrics().fontSize, c.wantSize);
        EXPECT_EQ(BarText::metrics().textLift, c.wantLift);
        EXPECT_EQ(BarText::font().pointSize(), c.wantSize);
    }
}

TEST_F(ClockFormatTest, TheGlyphsBandAndHoles) {
    EXPECT_EQ(CalendarGlyph::bandHeight(16), 7);
    EXPECT_EQ(CalendarGlyph::bandHeight(17), 7);
    EXPECT_NEAR(CalendarGlyph::cornerRatio * 16, 2.88, 1e-12);
    // Drawn over red, the day digits show red: they are holes in the page.
    const auto glyph = CalendarGlyph::image(at(2026, 7, 26, 12, 0), ny, platform::Color::controlAccent(), 13);
    auto bitmap = platform::Bitmap::make({16, 16}, 2);
    ASSERT_TRUE(bitmap);
    {
        platform::Context ctx(*bitmap);
        ctx.setFillColor(platform::Color::srgb(1, 0, 0));
        ctx.fillRect({0, 0, 16, 16});
        ctx.drawImage(glyph, {0, 0, 16, 16});
    }
    int red = 0, page = 0;
    const auto px = bitmap->pixels();
    // The day area is the lower 9 points: in pixels, rows 14 to 31 from the top.
    for (int y = 14; y < 32; ++y)
        for (int x = 2; x < 30; ++x) {
            const auto c = px.at(x, y);
            if (c[0] > 200 && c[1] < 60 && c[2] < 60) ++red;
            else if (c[0] < 60 && c[1] < 60 && c[2] < 60) ++page;
        }
    EXPECT_GT(red, 20) << "the digits let the red through";
    EXPECT_GT(page, red) << "the page itself is opaque";
}

TEST_F(ClockFormatTest, ColoursHexAndContrast) {
    const auto blue = colorFromHex("#00aaff");
    ASSERT_TRUE(blue);
    for (const char* same : {"00AAFF", " #00aaff\n"}) {
        const auto c = colorFromHex(same);
        ASSERT_TRUE(c) << same;
        EXPECT_EQ(c->srgbComponents(), blue->srgbComponents()) << same;
    }
    for (const char* refused : {"#0af", "##00aaff", "#00aaff00", "blue", "+", "-0aaff"})
        EXPECT_FALSE(colorFromHex(refused)) << refused;
    ASSERT_TRUE(colorFromHex("+0aaff"));
    EXPECT_NEAR(colorFromHex("+0aaff")->srgbComponents()->g, 0xaa / 255.0, 1e-12);
    Defaults::standard().set(CalendarGlyph::accentKey, Value("blue"));
    EXPECT_EQ(CalendarGlyph::accent().srgbComponents(), platform::Color::controlAccent().srgbComponents());

    const platform::Color white = platform::Color::whiteColor();
    EXPECT_NEAR(MacNameLook::contrast(white, platform::Color::black()), 21, 1e-9);
    EXPECT_GE(MacNameLook::contrast(CalendarGlyph::bandColor(platform::Color::controlAccent()), white), 4.5);
    EXPECT_LT(MacNameLook::contrast(platform::Color::srgb(0, 0.478, 1), white), 4.5);
    const auto red = CalendarGlyph::bandColor(platform::Color::srgb(1, 0, 0)).srgbComponents();
    EXPECT_NEAR(red->r, 0.90, 1e-9);
    const auto darkest = CalendarGlyph::bandColor(white).srgbComponents();
    EXPECT_NEAR(darkest->r, 0.45, 1e-9);
    EXPECT_EQ(CalendarGlyph::opaquePageColor().srgbComponents()->a, 1);
}

TEST_F(ClockFormatTest, WorldClocksStoredListsAndOffsets) {
    auto store = [](platform::ValueArray list) { Defaults::standard().set(WorldClocks::defaultsKey, Value(list)); };
    using D = platform::ValueDict;
    store({Value(D{{"city", Value("Lima")}, {"timezone", Value("America/Lima")}})});
    EXPECT_EQ(WorldClocks::load(), (std::vector<WorldClock>{{"Lima", "America/Lima", ""}}));
    store({Value(D{{"city", Value("Nowhere")}})});
    EXPECT_EQ(WorldClocks::load(), WorldClocks::recoveredDefault());
    store({Value(D{{"city", Value("Lima")}, {"timezone", Value("America/Lima")}}), Value(4)});
    EXPECT_EQ(WorldClocks::load(), WorldClocks::recoveredDefault());
    const std::vector<WorldClock> two{{"Oslo", "Europe/Oslo", "x"}, {"Lima", "America/Lima", ""}};
    WorldClocks::save(two);
    EXPECT_EQ(WorldClocks::load(), two);
    ASSERT_EQ(WorldClocks::recoveredDefault().size(), 6u);
    for (const auto& c : WorldClocks::recoveredDefault()) EXPECT_TRUE(c.hasKnownZone()) << c.timezone;

    struct Case {
        int clock, reference;
        const char* text;
    } offsets[] = {
        {30, 0, "Same time"}, {59, 0, "Same time"}, {-59, 0, "Same time"}, {60, 0, "0:01 hours ahead"},
        {3600, 0, "1 hour ahead"}, {0, 7200, "2 hours behind"}, {-2700, 0, "0:45 hours behind"},
        {19800, -18000, "10:30 hours ahead"},
    };
    for (const auto& c : offsets) EXPECT_EQ(WorldClock::offsetText(c.clock, c.reference), c.text) << c.clock;

    const double january = at(2026, 1, 15, 12, 0);
    EXPECT_EQ((WorldClock{"Kolkata", "Asia/Kolkata", ""}.offsetText(january, "America/New_York")), "10:30 hours ahead");
    EXPECT_EQ((WorldClock{"Mars", "Mars/Olympus", ""}.offsetText(january, "America/New_York")), "");
    const WorldClock& first = WorldClocks::recoveredDefault().front();
    const double noon = at(2026, 7, 26, 12, 0);
    EXPECT_EQ(first.offsetText(noon, "America/New_York"), "Same time");
    EXPECT_EQ(first.offsetText(noon, "Europe/Istanbul"), "7 hours behind");
    EXPECT_EQ(first.offsetText(noon), "9:30 hours behind") << "the Mac's own zone (Kolkata here)";
}
