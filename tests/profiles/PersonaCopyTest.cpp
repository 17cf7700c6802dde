// Counts and idle times in words.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Orvelline/profiles/PersonaCopy.hpp"

using namespace orv;

TEST(PersonaCopy, Counts) {
    struct Row {
        int64_t n;
        const char* noun;
        const char* text;
    } rows[] = {
        {0, "icon", "zero icons"},  {1, "icon", "one icon"},
        {2, "group", "two groups"}, {9, "curtain pick", "nine curtain picks"},
        {10, "icon", "10 icons"},   {24, "icon", "24 icons"},
        {-1, "icon", "-1 icons"},
    };
    for (const auto& r : rows) EXPECT_EQ(PersonaCopy::count(r.n, r.noun), r.text);
}

TEST(PersonaCopy, IdleWaits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        double seconds;
        const char* text;
    } rows[] = {
        {300, "five minutes"},         {60, "a minute"},    {59.6, "a minute"},
        {120, "two minutes"},          {90, "90 seconds"},  {1, "one second"},
        {45.4, "45 seconds"},          {600, "10 minutes"}, {0, "zero minutes"},
        {nan, "out of range seconds"},
    };
    for (const auto& r : rows) EXPECT_EQ(PersonaCopy::idleWait(r.seconds), r.text) << r.seconds;
}

TEST(PersonaCopy, Capitalized) {
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"two icons in one group", "Two icons in one group"},
        {"", ""},
        {"a", "A"},
        {"Already", "Already"},
        {"9 icons", "9 icons"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9"}, // été
        {"macOS's login-item service is not answering", "macOS's login-item service is not answering"},
        {"macOS is trying to launch", "macOS is trying to launch"},
        {"iPhone", "iPhone"},
        {"mac is", "Mac is"},
        {"a-OK", "A-OK"},
    };
    for (const auto& r : rows) EXPECT_EQ(PersonaCopy::capitalized(r.in), r.out) << r.in;
}
