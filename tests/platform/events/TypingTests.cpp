// Typed text split into a person's key presses.
#include <gtest/gtest.h>

#include "platform/events/Typing.hpp"

using platform::events::keysForText;

namespace {

struct Case {
    const char* text;
    std::vector<std::tuple<int, bool, std::string>> keys; // code, shift, characters
};

TEST(Typing, EachCharacterIsOnePressWithItsUsKeyAndShift) {
    const std::vector<Case> cases = {
        {"aZ", {{0, false, "a"}, {6, true, "Z"}}},
        {"1!?", {{18, false, "1"}, {18, true, "!"}, {44, true, "?"}}},
        {"a b\n", {{0, false, "a"}, {49, false, " "}, {11, false, "b"}, {36, false, "\r"}}},
        {"~\"", {{50, true, "~"}, {39, true, "\""}}},
        // No key of the layout types these: they carry the text alone.
        {"é’", {{0, false, "é"}, {0, false, "’"}}},
        // "e" and a combining acute accent are one character.
        {"e\xcc\x81x", {{0, false, "e\xcc\x81"}, {7, false, "x"}}},
        // A family emoji (joined by ZWJ), a thumbs-up with a skin tone, a flag.
        {"👨‍👩‍👧👍🏽🇫🇷", {{0, false, "👨‍👩‍👧"}, {0, false, "👍🏽"}, {0, false, "🇫🇷"}}},
        // Two flags in a row pair up two by two.
        {"🇫🇷🇩🇪", {{0, false, "🇫🇷"}, {0, false, "🇩🇪"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::tuple<int, bool, std::string>> got;
        for (const auto& k : keysForText(c.text)) got.emplace_back(k.keyCode, k.shift, k.characters);
        EXPECT_EQ(got, c.keys) << c.text;
    }
}

TEST(Typing, TextThatIsNotUtf8TypesNothing) {
    for (const char* bad : {"a\xff", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "ok\xe2\x82"})
        EXPECT_TRUE(keysForText(bad).empty()) << "bytes of length " << std::string(bad).size();
}

} // namespace
