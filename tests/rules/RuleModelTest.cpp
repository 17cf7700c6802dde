#include <gtest/gtest.h>

#include <algorithm>

#include "Orvelline/rules/RuleCoding.hpp"
#include "Orvelline/rules/RuleModel.hpp"
#include "platform/model/LanguageModel.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
namespace model = platform::model;

TEST(RuleModelReading, InstructionsAreTheFixedText) {
    const std::string& text = RuleModelReading::instructions;
    EXPECT_EQ(text.size(), 901u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(text.substr(0, 23), "You turn ONE sentence a");
    EXPECT_EQ(RuleModelReading::modules().size(), 5u);
}

TEST(RuleModelReading, Whole) {
    struct Case {
        const char* json;
        std::optional<long long> value;
    } cases[] = {
        {"22", 22}, {"22.0", 22}, {"-3", -3}, {"2.5", std::nullopt}, {"true", std::nullopt},
        {"\"7\"", std::nullopt}, {"1e9", std::nullopt}, {"999999999", 999999999}, {"", std::nullopt},
        {"null", std::nullopt}, {"1e400", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RuleModelReading::whole(c.json), c.value) << c.json;
}

TEST(RuleModelReading, DecodesOnlyWhatTheSchemaAllows) {
    struct Case {
        std::string answer;
        const char* expected; // rules-file form, or null for nothing
    } cases[] = {
        {R"({"when":"frontmostApp","app":"Xcode","then":[{"do":"hide","module":"weather"}]})",
         R"({"when":{"frontmostApp":{"_0":"Xcode"}},"then":[{"hide":{"_0":"weather"}}],"enabled":true})"},
        {R"({"when":"frontmostApp","app":" \tXcode\t","then":[{"do":"hide","module":"weather"}]})",
         R"({"when":{"frontmostApp":{"_0":"Xcode"}},"then":[{"hide":{"_0":"weather"}}],"enabled":true})"},
        {R"({"when":"onNetwork","network":"Home","then":[{"do":"hide","module":"clock"}]})",
         R"({"when":{"onNetwork":{"_0":"Home"}},"then":[{"hide":{"_0":"clock"}}],"enabled":true})"},
        {"Sure! Here it is:\n```json\n{\"when\":\"onPower\",\"then\":[{\"do\":\"hideIcons\"}]}\n```\nAnything else?",
         R"({"when":{"onPower":{}},"then":[{"hideIcons":{}}],"enabled":true})"},
        {R"({"when":"afterHour","hour":22.0,"then":[{"do":"show","module":"clock"},{"do":"show","module":"clock"},{"do":"showIcons"}]})",
         R"({"when":{"afterHour":{"_0":22}},"then":[{"show":{"_0":"clock"}},{"showIcons":{}}],"enabled":true})"},
        {R"({"when":"sustained","metric":"memory","above":80.5,"seconds":5,"then":[{"do":"show","module":"metrics"}],"extra":1})",
         R"({"when":{"sustained":{"metric":"memory","above":80.5,"seconds":5}},"then":[{"show":{"_0":"metrics"}}],"enabled":true})"},
        {R"({"refuse": true})", nullptr},
        {R"({"refuse": false, "when":"onPower","then":[{"do":"hideIcons"}]})", nullptr},
        {"Sure! I hid the clock.", nullptr},
        {"} backwards {", nullptr},
        {"{}", nullptr},
        {R"({"when":"onNetwork","then":[{"do":"hide","module":"clock"}]})", nullptr},
        {R"({"when":"onNetwork","network":")" + std::string(33, 'n') + R"(","then":[{"do":"hide","module":"clock"}]})", nullptr},
        {R"({"when":"onNetwork","network":"Wi-Fi","then":[{"do":"hide","module":"clock"}]})", nullptr},
        {R"({"when":"afterHour","hour":24,"then":[{"do":"hide","module":"clock"}]})", nullptr},
        {R"({"when":"afterHour","hour":2.5,"then":[{"do":"hide","module":"clock"}]})", nullptr},
        {R"({"when":"afterHour","hour":true,"then":[{"do":"hide","module":"clock"}]})", nullptr},
        {R"({"when":"sustained","metric":"cpu","above":true,"seconds":60,"then":[{"do":"show","module":"metrics"}]})", nullptr},
        {R"({"when":"sustained","metric":"gpu","above":80,"seconds":60,"then":[{"do":"show","module":"metrics"}]})", nullptr},
        {R"({"when":"sustained","metric":"cpu","above":80,"seconds":4,"then":[{"do":"show","module":"metrics"}]})", nullptr},
        {R"({"when":"sustained","metric":"cpu","above":100,"seconds":60,"then":[{"do":"show","module":"metrics"}]})", nullptr},
        {R"({"when":"frontmostApp","app":"Battery","then":[{"do":"hide","module":"clock"}]})", nullptr},
        {R"({"when":"frontmostApp","app":"123","then":[{"do":"hide","module":"clock"}]})", nullptr},
        {R"({"when":"onPower","then":[{"do":"hide","module":"dock"}]})", nullptr},
        {R"({"when":"onPower","then":[{"do":"hide"}]})", nullptr},
        {R"({"when":"onPower","then":[{"do":"toggle","module":"clock"}]})", nullptr},
        {R"({"when":"onPower","then":["hideIcons"]})", nullptr},
        {R"({"when":"onPower","then":[{"do":"hide","module":"clock"},{"do":"show","module":"weather"}]})", nullptr},
        {R"({"when":"onPower","then":[{"do":"hideIcons"},{"do":"showIcons"}]})", nullptr},
        {R"({"when":"onPower","then":[]})", nullptr},
        {R"({"when":"onPower","then":[{"do":"hideIcons"},{"do":"hideIcons"},{"do":"hideIcons"},{"do":"hideIcons"},{"do":"hideIcons"},{"do":"hideIcons"},{"do":"hideIcons"}]})", nullptr},
        {R"({"when":"weekend","then":[{"do":"hideIcons"}]})", nullptr},
        {R"({"when":1,"then":[{"do":"hideIcons"}]})", nullptr},
    };
    for (const auto& c : cases) {
        const auto rule = RuleModelReading::decode(c.answer);
        if (!c.expected) {
            EXPECT_FALSE(rule) << c.answer;
            continue;
        }
        ASSERT_TRUE(rule) << c.answer;
        EXPECT_EQ(RuleCoding::encode(*rule).value_or("?"), c.expected) << c.answer;
    }
}

// The simulated Mac's model: unavailable by default, scripted from a table.
class RuleModelRead : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(model::reset()); }
    void TearDown() override { (void)model::reset(); }

    std::optional<std::optional<Rule>> ask(const std::string& sentence, double advance) {
        std::optional<std::optional<Rule>> got;
        RuleModel::read(sentence, [&](std::optional<Rule> r) { got = std::move(r); });
        platform::Clock::advance(advance);
        return got;
    }
    orvtest::VirtualTime time;
};

TEST_F(RuleModelRead, UnavailableModelReadsNothing) {
    EXPECT_FALSE(RuleModel::isAvailable());
    ASSERT_TRUE(model::setAnswer("Hide it", R"({"when":"onPower","then":[{"do":"hideIcons"}]})"));
    auto got = ask("Hide it", 1);
    ASSERT_TRUE(got);
    EXPECT_FALSE(*got);
    EXPECT_TRUE(model::asked().empty()); // never asked
}

TEST_F(RuleModelRead, AnswersArriveAfterTheLatencyAndAreDecoded) {
    ASSERT_TRUE(model::setAvailable(true));
    ASSERT_TRUE(model::setLatency(2));
    ASSERT_TRUE(model::setAnswer("Hide icons if plugged", R"(ok {"when":"onPower","then":[{"do":"hideIcons"}]})"));
    ASSERT_TRUE(model::setAnswer("Make it pretty", R"({"refuse": true})"));
    ASSERT_TRUE(model::setAnswer("Break", std::nullopt));
    EXPECT_TRUE(RuleModel::isAvailable());

    std::optional<std::optional<Rule>> got;
    RuleModel::read("Hide icons if plugged", [&](std::optional<Rule> r) { got = std::move(r); });
    platform::Clock::advance(1.9);
    EXPECT_FALSE(got); // still generating
    platform::Clock::advance(0.2);
    ASSERT_TRUE(got && *got);
    EXPECT_EQ(**got, (Rule{RuleCondition::onPower(), {RuleAction::hideIcons()}, true}));

    auto refused = ask("Make it pretty", 3);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(*refused);
    auto failed = ask("Break", 3);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(*failed);
    auto unknown = ask("Anything else", 3); // no otherwise answer: generation fails
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(*unknown);

    const auto asked = model::asked();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].prompt, "Hide icons if plugged");
    EXPECT_EQ(asked[0].instructions, RuleModelReading::instructions.substr(0, RuleModelReading::instructions.find('\n')));
}

TEST_F(RuleModelRead, PromptIsTheFirst300Characters) {
    ASSERT_TRUE(model::setAvailable(true));
    std::string sentence;
    for (int i = 0; i < 310; ++i) sentence += "é"; // two bytes, one character
    (void)ask(sentence, 1);
    const auto asked = model::asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].prompt.size(), 600u);
}
