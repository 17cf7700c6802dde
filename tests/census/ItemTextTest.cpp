// Cutting item labels to a number of characters as a person counts them.
#include <gtest/gtest.h>

#include "Orvelline/census/ItemText.hpp"

using namespace orv;

TEST(ItemTextClipped, CutsWholeCharacters) {
    struct Case {
        const char* text;
        size_t limit;
        const char* want;
    };
    const Case cases[] = {
        {"Wi-Fi", 10, "Wi-Fi"},
        {"Wi-Fi", 2, "Wi"},
        {"", 3, ""},
        {"Caf\u00e9 Cr\u00e8me", 4, "Caf\u00e9"},
        {"Cafe\u0301 au lait", 4, "Cafe\u0301"},                                    // the accent stays with its letter
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467 family", 1, "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
        {"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", 1, "\U0001F1EB\U0001F1F7"},      // one flag, not half of one
        {"ab\r\ncd", 3, "ab\r\n"},                                                   // a line break is one character
    };
    for (const auto& c : cases) EXPECT_EQ(ItemText::clipped(c.text, c.limit), c.want) << c.text << " / " << c.limit;
}
