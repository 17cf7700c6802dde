#include <gtest/gtest.h>

#include <atomic>

#include <string>
#include <thread>
#include <vector>

#include "platform/intl/DateFormat.hpp"
#include "platform/intl/Unicode.hpp"

using namespace platform::intl;

TEST(Unicode, CaseMappingFoldingAndNormalisation) {
    EXPECT_EQ(upper("straße ǆ"), "STRASSE Ǆ");
    EXPECT_EQ(lower("İSTANBUL"), "i̇stanbul"); // root locale: dotted capital I keeps its dot
    EXPECT_EQ(foldCase("Straße"), foldCase("STRASSE"));
    EXPECT_EQ(nfc("e\xCC\x81"), "\xC3\xA9");
    EXPECT_EQ(upper(""), "");
    // A long text outgrows the first guess at the result's length.
    std::string sharp, wide;
    for (int i = 0; i < 40; ++i) sharp += "ß", wide += "SS";
    EXPECT_EQ(upper(sharp), wide);
}

TEST(Unicode, InvalidUtf8ReadsAsReplacementCharacter) {
    EXPECT_EQ(utf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(utf8(utf16("a\xC3")), "a\xEF\xBF\xBD");
    EXPECT_EQ(utf8(u"é😀"), "é😀");
}

TEST(Unicode, GraphemeBoundariesAreByteOffsets) {
    // e + combining acute, a flag of two regional indicators, CR LF.
    const std::string s = "e\xCC\x81" "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7" "\r\n" "x";
    const auto b = graphemeBoundaries(s);
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, (std::vector<size_t>{0, 3, 11, 13, 14}));
    EXPECT_EQ(graphemeBoundaries(""), (std::vector<size_t>{0}));
}

TEST(Unicode, RegexFindsAnywhereAndRefusesBadPatterns) {
    EXPECT_TRUE(regexFind("menu bar item", "b[a-z]r"));
    EXPECT_FALSE(regexFind("menu", "^enu"));
    EXPECT_FALSE(regexFind("anything", "(unclosed"));
    EXPECT_FALSE(regexFind("anything", "(unclosed")); // the failed compile is remembered, not retried into a crash
    // Searches share compiled patterns across threads.
    std::vector<std::thread> threads;
    std::atomic<int> found{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) found += regexFind("Wi-Fi " + std::to_string(i), "\\d+$");
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(found.load(), 200);
}

// Formatters are kept for the whole process: threads formatting the same
// pattern at once each get one of their own (a formatter used by two at once
// mixes their dates), and a pattern pushed out by many others is made again.
TEST(Unicode, DatesFormatRightFromManyThreadsAndManyPatterns) {
    const DateStyle utc{"en_US_POSIX@calendar=gregorian", "UTC"};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 400; ++i) {
                const int day = (t * 400 + i) % 28;
                const std::string want = "1970-02-" + std::string(day + 1 < 10 ? "0" : "") + std::to_string(day + 1);
                if (formatDate((31 + day) * 86400.0 + 3600, "yyyy-MM-dd", utc) != want) ++wrong;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, 0);
    for (int minutes = 0; minutes < 100; ++minutes)
        EXPECT_EQ(formatDate(0, "'+" + std::to_string(minutes) + "' HH:mm", utc), "+" + std::to_string(minutes) + " 00:00");
    EXPECT_EQ(formatDate(86400, "yyyy-MM-dd", utc), "1970-01-02");
}

TEST(Unicode, DatesFormatInTheGivenZoneAndMoveByCalendarDays) {
    const DateStyle utc{"en_US_POSIX@calendar=gregorian", "UTC"};
    EXPECT_EQ(formatDate(0, "yyyy-MM-dd HH:mm", utc), "1970-01-01 00:00");
    EXPECT_EQ(formatDate(0, "yyyy-MM-dd HH:mm", {"en_US_POSIX", "Asia/Tokyo"}), "1970-01-01 09:00");
    // 2024-03-30 12:00 in Berlin; the clocks go forward that night, so a
    // calendar day is 23 hours.
    const double before = 1711796400;
    const auto after = addCalendarDays(before, 1, "Europe/Berlin");
    ASSERT_TRUE(after);
    EXPECT_DOUBLE_EQ(*after - before, 23 * 3600);
}
