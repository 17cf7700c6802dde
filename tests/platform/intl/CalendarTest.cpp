// The ICU calendar behind the kit's date controls: zones and locales fixed
// at construction, day boundaries across clock changes, strict wall times,
// independent copies and shared use from several threads.
#include <gtest/gtest.h>

#include <thread>

#include "platform/intl/Calendar.hpp"
#include "platform/intl/Scalars.hpp"
#include "tests/support/TimeFixtures.hpp"

using namespace platform::intl;
using timetest::at;

namespace {

TEST(Calendar, ZoneAndLocaleAreFixedWhenMade) {
    timetest::PinnedDefaults pinned("Europe/Lisbon", "fr_FR");
    Calendar mine;
    EXPECT_EQ(mine.timeZone(), "Europe/Lisbon");
    EXPECT_EQ(mine.locale(), "fr_FR");
    EXPECT_EQ(mine.firstWeekday(), 2);
    setDefaultTimeZone("Asia/Tokyo");
    EXPECT_EQ(mine.timeZone(), "Europe/Lisbon");
    EXPECT_EQ(Calendar().timeZone(), "Asia/Tokyo");
    EXPECT_EQ(Calendar("America/New_York", "en_US").firstWeekday(), 1);
    Calendar bad("Mars/Olympus_Mons", "en_US");
    EXPECT_FALSE(bad.isValid());
    EXPECT_TRUE(mine.isValid());
}

TEST(Calendar, DaysAcrossClockChanges) {
    const Calendar ny("America/New_York", "en_US"), cl("America/Santiago", "en_US");
    // 23-hour and 25-hour days.
    const double march10 = at(ny, 2024, 3, 10), march11 = at(ny, 2024, 3, 11);
    EXPECT_EQ(march11 - march10, 23 * 3600);
    EXPECT_EQ(at(ny, 2024, 11, 4) - at(ny, 2024, 11, 3), 25 * 3600);
    EXPECT_EQ(ny.startOfDay(march10 + 20 * 3600), march10);
    EXPECT_EQ(ny.adding(CalendarField::day, 1, march10 + 0.25), march11 + 0.25);
    EXPECT_EQ(ny.adding(CalendarField::month, 1, at(ny, 2024, 1, 31)), at(ny, 2024, 2, 29));
    EXPECT_EQ(ny.daysInMonth(at(ny, 2024, 2, 10)), 29);
    EXPECT_EQ(ny.daysInMonth(at(ny, 2023, 2, 10)), 28);
    EXPECT_TRUE(ny.isSameDay(march10, march11 - 1));
    EXPECT_FALSE(ny.isSameDay(march10, march11));
    EXPECT_TRUE(ny.isSameMonth(march10, at(ny, 2024, 3, 31, 23)));
    EXPECT_EQ(ny.component(CalendarField::weekday, march10), 1); // a Sunday
    EXPECT_EQ(ny.component(CalendarField::nanosecond, at(ny, 2024, 3, 10, 9, 30, 15) + 0.5), 500'000'000);
    // A day that starts at 1:00, and a reading inside the jump resolved forward.
    EXPECT_EQ(cl.component(CalendarField::hour, cl.startOfDay(at(cl, 2024, 9, 8, 12))), 1);
    EXPECT_EQ(cl.date(2024, 9, 8, 0, 30), at(cl, 2024, 9, 8, 1, 30));
    EXPECT_FALSE(cl.wallTime(at(cl, 2024, 9, 8, 12), 0, 30, 0, RepeatedTime::first));
    // Strict wall times and the batch agree.
    const double back = at(ny, 2024, 11, 3, 12);
    auto batch = ny.wallTimes(back, {60, 90, 120});
    EXPECT_EQ(batch[1].first, ny.wallTime(back, 1, 30, 0, RepeatedTime::first));
    EXPECT_EQ(batch[1].last, ny.wallTime(back, 1, 30, 0, RepeatedTime::last));
    EXPECT_EQ(*batch[1].last - *batch[1].first, 3600);
    EXPECT_EQ(batch[2].first, batch[2].last);
    EXPECT_EQ(ny.timeZoneAbbreviation(*batch[1].first), "EDT");
    EXPECT_EQ(ny.timeZoneAbbreviation(*batch[1].last), "EST");
}

TEST(Calendar, CopiesAreIndependentAndSharedUseIsSafe) {
    Calendar a("America/New_York", "en_US");
    Calendar b = a;
    b.setFirstWeekday(2);
    b.setFirstWeekday(9); // ignored
    EXPECT_EQ(a.firstWeekday(), 1);
    EXPECT_EQ(b.firstWeekday(), 2);
    a = Calendar("Asia/Tokyo", "ja_JP");
    EXPECT_EQ(b.timeZone(), "America/New_York");
    EXPECT_EQ(formatSkeleton(0, b, "MMMdyyyy", "en_US"), "Dec 31, 1969");
    EXPECT_EQ(formatSkeleton(0, a, "MMMdyyyy", "en_US"), "Jan 1, 1970");

    const Calendar shared("Europe/Berlin", "de_DE");
    const double base = at(shared, 2024, 3, 31, 12);
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&, k] {
            for (int i = 0; i < 200; ++i) {
                const double day = *shared.adding(CalendarField::day, i % 7 + k, base);
                if (shared.startOfDay(day) > day || !shared.isSameDay(shared.startOfDay(day), day)) ++wrong[k];
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(Scalars, WhitespaceIsTheUnicodeSeparatorsAndControls) {
    for (char32_t c : {U' ', U'\t', U'\n', U'\r', U'\v', U'\f', U'\u0085', U'\u00a0', U'\u2003', U'\u2028', U'\u2029',
                       U'\u3000', U'\u202f'})
        EXPECT_TRUE(isWhitespaceOrNewline(c)) << uint32_t(c);
    for (char32_t c : {U'a', U'.', U'\u200b', U'\u0000', U'9'}) EXPECT_FALSE(isWhitespaceOrNewline(c)) << uint32_t(c);
    EXPECT_EQ(scalars("a\xC3\xA9\xF0\x9F\x98\x80"), (std::u32string{U'a', U'\u00e9', U'\U0001F600'}));
    EXPECT_EQ(scalars("\xFF"), std::u32string{U'\uFFFD'});
    EXPECT_EQ(utf8(std::u32string_view(U"9\u00a030")), "9\xC2\xA0" "30");
}

} // namespace
