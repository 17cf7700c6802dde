#include <gtest/gtest.h>

#include "platform/intl/Regex.hpp"

using namespace platform::intl;

TEST(Regex, GroupsAndRangesAreByteOffsetsIntoUtf8) {
    // "é" and "’" take two and three bytes: ranges still land on the text.
    const std::string text = "Café — when I’m in Final Cut Pro, hide it";
    auto m = regexFirst(text, R"(when\s+i['’]?m\s+in\s+(.+?)(?=\s*,))", {.caseInsensitive = true});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->group(text, 0), "when I’m in Final Cut Pro");
    EXPECT_EQ(m->group(text, 1), "Final Cut Pro");
    EXPECT_EQ(m->whole.of(text), text.substr(m->whole.begin, m->whole.end - m->whole.begin));
    // Without the option, case matters.
    EXPECT_FALSE(regexFirst(text, R"(WHEN)"));
}

TEST(Regex, GroupThatTookNoPartIsAbsent) {
    const std::string text = "sharing screen";
    auto m = regexFirst(text, "sharing (my |the )?screen");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->groups.size(), 1u);
    EXPECT_FALSE(m->groups[0]);
    EXPECT_EQ(m->group(text, 1), "");
    EXPECT_EQ(m->group(text, 7), ""); // no such group
}

TEST(Regex, CountsAllMatchesAndUnicodeWordBoundaries) {
    EXPECT_EQ(regexCount("cpu 80% and memory 90 %", R"(\d{1,3}\s*%)"), 2u);
    EXPECT_EQ(regexCount("", R"(\d)"), 0u);
    EXPECT_EQ(regexAll("a  b\tc", R"(\S+)").size(), 3u);
    // "showroom" holds no whole word "show"; "naïve" is one word.
    EXPECT_FALSE(regexContains("presenting in the showroom", R"(\bshow\b)"));
    EXPECT_FALSE(regexContains("naïve", R"(\bve\b)"));
    // An empty match moves on instead of looping.
    EXPECT_EQ(regexCount("abc", "x*"), 4u);
}

TEST(Regex, BadPatternNeverMatches) {
    EXPECT_FALSE(regexValid("(unclosed"));
    EXPECT_FALSE(regexFirst("(unclosed", "(unclosed"));
    EXPECT_EQ(regexCount("anything", "[z-a]"), 0u);
    EXPECT_TRUE(regexValid("a+", {.caseInsensitive = true, .dotMatchesLineBreaks = true}));
}

TEST(Regex, InvalidUtf8IsSearchedWithoutHarm) {
    const std::string text = "ab\xff\xfe cd";
    auto m = regexFirst(text, "cd");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->whole.of(text), "cd");
}
