#include "Orvelline/items/BarText.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace orv;

// The forms a changing reading is given room for: each number at the widest
// it can show, the words left as they are.
TEST(BarTextWidest, EachNumberAtTheWidestItCanShow) {
    const struct {
        const char* text;
        std::vector<std::string> widest;
    } cases[] = {
        {" 7%", {" 100%"}},
        {" 100%", {" 100%"}},
        {" 72\u00B0", {" 188\u00B0", " -88\u00B0"}},
        {" -5\u00B0", {" 188\u00B0", " -88\u00B0"}},
        {" 9:05", {" 88:88"}},
        {" 5 mph", {" 88 mph"}},
        {" 9:41 \u00B7 18\u00B0 \u00B7 7%", {" 88:88 \u00B7 188\u00B0 \u00B7 100%", " 88:88 \u00B7 -88\u00B0 \u00B7 100%"}},
        {" Sunny", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(BarText::widestForms(c.text), c.widest) << c.text;
}

TEST(BarTextWidest, AReadingKeepsOneWidthAsItsNumbersChange) {
    const auto attrs = BarText::attributes();
    const auto width = [&](const std::string& text) {
        return platform::text::size(BarText::steadyText(text, attrs)).width;
    };
    for (const auto& family : std::vector<std::vector<std::string>>{
             {" 7%", " 42%", " 100%"}, {" 5\u00B0", " 72\u00B0", " 104\u00B0", " -12\u00B0"}, {" 2 mph", " 15 mph"}}) {
        std::set<double> widths;
        for (const auto& text : family) widths.insert(width(text));
        EXPECT_EQ(widths.size(), 1u) << family.front() << ": " << *widths.begin() << " to " << *widths.rbegin();
    }
    // What it shows is the reading itself, the room after it.
    EXPECT_EQ(BarText::steadyText(" 7%", attrs).string(), " 7%");
    EXPECT_GT(width(" 7%"), platform::text::size(platform::AttributedString(" 7%", attrs)).width);
}
