#include <gtest/gtest.h>

#include "Orvelline/rules/RuleCoding.hpp"
#include "Orvelline/rules/RuleParseCases.hpp"
#include "Orvelline/rules/RuleParser.hpp"
#include "Orvelline/rules/RuleProbe.hpp"

using namespace orv;

// The shared table: every sentence reads as the expected rule, or is refused.
TEST(RuleParser, SentenceTable) {
    ASSERT_FALSE(ruleParseCases().empty());
    for (const auto& c : ruleParseCases()) {
        const auto rule = RuleParser::parse(c.sentence);
        if (!c.expected) {
            EXPECT_FALSE(rule) << '"' << c.sentence << "\" read as " << RuleCoding::encode(*rule).value_or("?");
            continue;
        }
        const auto expected = RuleCoding::decodeRule(c.expected);
        ASSERT_TRUE(expected) << "table entry does not decode: " << c.expected;
        ASSERT_TRUE(rule) << '"' << c.sentence << "\" was refused";
        EXPECT_EQ(*rule, *expected) << '"' << c.sentence << "\" read as " << RuleCoding::encode(*rule).value_or("?");
        EXPECT_TRUE(rule->enabled);
    }
}

TEST(RuleParser, Negations) {
    for (const char* s : {"Don't show the clock when presenting", "Hide weather unless I'm presenting",
                          "hide it when NOT presenting", "never hide the clock", "Hide it except on battery",
                          "I don’t want the clock after 9pm", "it isn't charging"})
        EXPECT_TRUE(RuleParser::negates(s)) << s;
    for (const char* s : {"Hide the clock after 9pm", "notably hide", "When I'm on the Nothing network"})
        EXPECT_FALSE(RuleParser::negates(s)) << s;
}

TEST(RuleParser, Durations) {
    struct Case {
        const char* text;
        std::optional<int> seconds;
    } cases[] = {
        {"for two minutes", 120},  {"for two\tminutes", 120}, {"for fifteen seconds", 15},
        {"for forty-five minutes", 2700}, {"for a minute", 60}, {"for 30 seconds", 30},
        {"for 30s", 30},           {"for 45 secs", 45},       {"for 21 minutes", 1260},
        {"for 5 mins", 300},       {"for 0 seconds", 0},      {"for 100030 seconds", 100030},
        {"for 1000000 seconds", -1}, {"for 99999 minutes", -1}, {"for 9999 minutes", 599940},
        {"for a while", std::nullopt}, {"", std::nullopt},
        // Hours, halves, and what is refused rather than read as something else.
        {"for 2 hours", 7200},     {"for 24 hours", 86400},   {"for an hour", 3600},
        {"for 2h", 7200},          {"for half a minute", 30}, {"for half an hour", 1800},
        {"for 100 hours", -1},     {"for 10 minutes and 30 seconds", -1}, {"for 1m30s", -1},
        {"for \u0663\u0660 seconds", -1}, {"for a few minutes", -1}, {"for three days", -1},
        {"for 2 weeks", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(RuleParser::seconds(c.text), c.seconds) << c.text;
}

TEST(RuleParser, NetworkAndAppClauses) {
    auto net = RuleParser::networkMatch("  Hide the clock when I'm on the Home network  ");
    ASSERT_TRUE(net);
    EXPECT_EQ(net->name, "Home");
    EXPECT_EQ(net->clause, "when I'm on the Home network");
    // A quoted name that is too long ends the search at once.
    EXPECT_FALSE(RuleParser::networkMatch("Hide it when on the network called \"" + std::string(33, 'x') + "\""));
    EXPECT_EQ(RuleParser::networkMatch("When on the network named “It’s Ours”, hide weather")->name, "It’s Ours");

    auto app = RuleParser::frontmostAppMatch("Hide weather when I'm in the Final Cut Pro, please");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->name, "Final Cut Pro");
    EXPECT_EQ(RuleParser::frontmostApp("When I’m using Xcode hide the clock"), "Xcode");
    EXPECT_FALSE(RuleParser::frontmostApp("When I'm in 42, hide the clock"));        // no letter
    EXPECT_FALSE(RuleParser::frontmostApp("When I'm in presenting, hide the clock")); // never an app
    EXPECT_FALSE(RuleParser::frontmostApp("When I'm in " + std::string(61, 'a') + ", hide the clock"));
    EXPECT_EQ(RuleParser::frontmostApp("When I'm in " + std::string(60, 'a') + ", hide the clock"), std::string(60, 'a'));
}

TEST(RuleParser, FoldName) {
    EXPECT_EQ(RuleParser::foldName("Test User’s  Home"), "test user's home");
    EXPECT_EQ(RuleParser::foldName(" ‘Quoted’\tNet \n"), "'quoted' net");
    EXPECT_EQ(RuleParser::foldName(""), "");
}

TEST(RuleParser, LongAndOddInputIsRefusedQuietly) {
    EXPECT_FALSE(RuleParser::parse(std::string(5000, 'x')));
    std::string whens;
    while (whens.size() < 1'000'000) whens += "when ";
    EXPECT_FALSE(RuleParser::parse(whens + "I'm in Xcode hide the clock"));
    // The limit counts characters, not bytes: 300 of them is still a rule.
    const std::string head = "Hide the clock ", tail = " after 9pm";
    std::string pad;
    while (head.size() + tail.size() + pad.size() / 2 < RuleParser::kMaxSentenceCharacters) pad += "\u00e9";
    EXPECT_TRUE(RuleParser::parse(head + pad + tail));
    EXPECT_FALSE(RuleParser::parse(head + pad + "\u00e9" + tail));
    EXPECT_FALSE(RuleParser::parse("\xff\xfe hide the clock"));
    EXPECT_FALSE(RuleParser::parse("after 9pm"));
    EXPECT_TRUE(RuleParser::parse("  \n Hide the clock after 9pm \t"));
}

// A name typed with bytes that are not UTF-8 cannot be written: the probe
// prints nothing and answers 1, and the store refuses to save it.
TEST(RuleParser, RuleThatCannotBeEncodedIsNotPrinted) {
    const std::string sentence = "Hide the clock when I'm in X\xffY";
    ASSERT_TRUE(RuleParser::parse(sentence));
    testing::internal::CaptureStdout();
    EXPECT_EQ(RuleProbe::parseRule(sentence), 1);
    EXPECT_EQ(RuleProbe::parseRule("Hide the clock after 9pm"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "{\"when\":{\"afterHour\":{\"_0\":21}},\"then\":[{\"hide\":{\"_0\":\"clock\"}}],\"enabled\":true}\n");
    EXPECT_FALSE(RuleCoding::encode(std::vector<Rule>{*RuleParser::parse(sentence)}));
}
