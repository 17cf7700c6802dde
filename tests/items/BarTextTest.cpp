#include "Orvelline/items/BarText.hpp"

#include <gtest/gtest.h>

#include <algorithm>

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

// Pango lays text out in 1/1024 pt: widths within that of each other are one.
TEST(BarTextWidest, AReadingKeepsOneWidthAsItsNumbersChange) {
    const auto attrs = BarText::attributes();
    for (const bool startsLine : {true, false}) {
        // Behind other text as the bar would draw it.
        const auto width = [&](const std::string& text) {
            platform::AttributedString line(startsLine ? "" : "Mon", attrs);
            line.append(BarText::steadyText(text, attrs, startsLine));
            line.append(startsLine ? "" : " x", attrs);
            return platform::text::size(line).width;
        };
        for (const auto& family : std::vector<std::vector<std::string>>{
                 {" 7%", " 42%", " 100%"}, {" 5\u00B0", " 72\u00B0", " 104\u00B0", " -12\u00B0"}, {" \u00B7 2 mph", " \u00B7 15 mph"}}) {
            double least = 1e9, most = 0;
            for (const auto& text : family) {
                least = std::min(least, width(text));
                most = std::max(most, width(text));
            }
            EXPECT_LT(most - least, 0.01) << family.front() << (startsLine ? " opening its line: " : " in a line: ")
                                          << least << " to " << most;
        }
    }
    // What it shows is the reading itself, the room ahead of the number; a
    // number that opens the text gets no room.
    EXPECT_EQ(BarText::steadyText(" 7%", attrs, true).string(), " 7%");
    EXPECT_GT(platform::text::size(BarText::steadyText(" 7%", attrs, true)).width,
              platform::text::size(platform::AttributedString(" 7%", attrs)).width);
    EXPECT_EQ(BarText::steadyText("7%", attrs, true).runs().size(), 1u);
}
