#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/rules/Rule.hpp"
#include "Orvelline/rules/RuleCoding.hpp"
#include "Orvelline/rules/RuleStore.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/support/SupportDir.hpp"

using namespace orv;
using orv::SUPPORT_DIR;
namespace fs = platform::fs;

TEST(RuleWording, ConditionsActionsAndSentences) {
    struct Case {
        RuleCondition condition;
        const char* english;
    } cases[] = {
        {RuleCondition::onBattery(), "on battery"},
        {RuleCondition::onPower(), "plugged in"},
        {RuleCondition::presenting(), "presenting"},
        {RuleCondition::frontmostApp("Xcode"), "Xcode is in front"},
        {RuleCondition::afterHour(0), "after 12am"},
        {RuleCondition::afterHour(9), "after 9am"},
        {RuleCondition::afterHour(12), "after 12pm"},
        {RuleCondition::afterHour(21), "after 9pm"},
        {RuleCondition::sustained("cpu", 80, 60), "CPU stays above 80% for 60s"},
        {RuleCondition::sustained("memory", 80.5, 90), "MEMORY stays above 80% for 90s"},
        {RuleCondition::onNetwork("Home"), "on the Home network"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.condition.english(), c.english);

    EXPECT_EQ((Rule{RuleCondition::sustained("cpu", 80, 60), {RuleAction::show("metrics")}}).english(),
              "When CPU stays above 80% for 60s, show metrics.");
    EXPECT_EQ((Rule{RuleCondition::presenting(),
                    {RuleAction::hideIcons(), RuleAction::hide("clock"), RuleAction::showIcons()}, false})
                  .english(),
              "When presenting, hide the managed icons and hide clock and show the managed icons.");
    EXPECT_EQ((Rule{RuleCondition::onNetwork("Home"), {RuleAction::hide("clock")}}).english(),
              "When on the Home network, hide clock.");
}

// Whatever a hand-edited file held, the wording gives text and never
// converts an out-of-range number to an integer.
TEST(RuleWording, TotalForValuesOutsideTheRanges) {
    const double odd[] = {1e300, -1e300, std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), std::nan(""), -0.4, 99.99};
    for (double v : odd) EXPECT_FALSE(RuleCondition::sustained("cpu", v, -5).english().empty()) << v;
    EXPECT_EQ(RuleCondition::sustained("cpu", 1e20, 60).english(), "CPU stays above 100000000000000000000% for 60s");
    EXPECT_EQ(RuleCondition::sustained("cpu", -0.4, 60).english(), "CPU stays above 0% for 60s");
    EXPECT_EQ(RuleCondition::afterHour(-3).english(), "after -3am");
    EXPECT_EQ(RuleCondition::afterHour(std::numeric_limits<int>::min()).english().substr(0, 7), "after -");
    EXPECT_EQ(RuleCondition::afterHour(std::numeric_limits<int>::max()).english().substr(0, 6), "after ");
}

TEST(RuleEquality, PayloadOfTheCaseOnly) {
    EXPECT_EQ(RuleCondition::sustained("cpu", 80, 60), RuleCondition::sustained("cpu", 80.0, 60));
    EXPECT_NE(RuleCondition::sustained("cpu", 80, 60), RuleCondition::sustained("cpu", 80.5, 60));
    EXPECT_NE(RuleCondition::frontmostApp("Home"), RuleCondition::onNetwork("Home"));
    EXPECT_NE(RuleAction::show("clock"), RuleAction::hide("clock"));
    EXPECT_NE((Rule{RuleCondition::onPower(), {}, true}), (Rule{RuleCondition::onPower(), {}, false}));
}

class RuleStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvtest::useScratchSupportDir();
        RuleStore::testPath.reset();
        fs::removeFile(RuleStore::path());
    }
    void TearDown() override {
        RuleStore::testPath.reset();
        fs::removeTree(RuleStore::path());
    }
    static std::vector<Rule> sample() {
        return {
            Rule{RuleCondition::sustained("cpu", 80.5, 60), {RuleAction::show("metrics")}, true},
            Rule{RuleCondition::afterHour(21), {RuleAction::hide("clock"), RuleAction::hide("weather")}, false},
            Rule{RuleCondition::frontmostApp("Final Cut Pro"), {RuleAction::hideIcons()}, true},
            Rule{RuleCondition::onNetwork("Test User’s  Home"), {RuleAction::showIcons()}, true},
            Rule{RuleCondition::onBattery(), {}, true},
            Rule{RuleCondition::onPower(), {RuleAction::show("bluetooth")}, true},
            Rule{RuleCondition::presenting(), {RuleAction::hide("battery")}, true},
        };
    }
};

TEST_F(RuleStoreTest, RoundTripsAndAMissingFileIsAnEmptyList) {
    EXPECT_EQ(RuleStore::path(), fs::join(SUPPORT_DIR, "rules.json"));
    auto none = RuleStore::loadChecked();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    ASSERT_TRUE(RuleStore::save(sample()));
    EXPECT_EQ(RuleStore::loadChecked(), sample());
    ASSERT_TRUE(RuleStore::save({}));
    EXPECT_EQ(RuleStore::loadChecked(), std::vector<Rule>{});
}

TEST_F(RuleStoreTest, AListItsReaderWouldRefuseIsNeverWritten) {
    // As many rules as fit under the reader's cap, then two more.
    const Rule named{RuleCondition::frontmostApp(std::string(40, 'a')), {RuleAction::hideIcons()}, true};
    const size_t each = RuleCoding::encode(std::vector<Rule>{named, named})->size() -
                        RuleCoding::encode(std::vector<Rule>{named})->size();
    std::vector<Rule> full(RuleStore::kMaxBytes / each - 1, named);
    ASSERT_LE(RuleCoding::encode(full)->size(), RuleStore::kMaxBytes);
    ASSERT_TRUE(RuleStore::save(full));
    const auto before = fs::readFile(RuleStore::path());
    const std::vector<Rule> over(full.size() + 2, named);
    ASSERT_GT(RuleCoding::encode(over)->size(), RuleStore::kMaxBytes);
    EXPECT_FALSE(RuleStore::save(over)) << "over the cap the reader reads with";
    EXPECT_EQ(fs::readFile(RuleStore::path()), before);
    const auto read = RuleStore::loadChecked();
    ASSERT_TRUE(read) << "the last good list, still readable";
    EXPECT_EQ(read->size(), full.size());
}

TEST_F(RuleStoreTest, TestPathRedirectsEveryRead) {
    ASSERT_TRUE(RuleStore::save(sample()));
    const std::string live = RuleStore::path();
    const auto liveBytes = fs::readFile(live);
    RuleStore::testPath = fs::join(SUPPORT_DIR, "orvelline-rules-test.json");
    EXPECT_EQ(RuleStore::loadChecked(), std::vector<Rule>{});
    ASSERT_TRUE(RuleStore::save({sample().front()}));
    EXPECT_EQ(RuleStore::loadChecked(), std::vector<Rule>{sample().front()});
    EXPECT_EQ(fs::readFile(live), liveBytes);
    fs::removeFile(*RuleStore::testPath);
}

TEST_F(RuleStoreTest, ReadsTheDocumentedShape) {
    ASSERT_TRUE(fs::writeAtomic(RuleStore::path(),
                                R"([{"enabled":true,"then":[{"show":{"_0":"metrics"}}],)"
                                R"("when":{"sustained":{"seconds":60.0,"above":80,"metric":"cpu"}},"extra":1},)"
                                R"({"when":{"presenting":{"ignored":1},"note":{}},"then":[],"enabled":false}])"));
    auto rules = RuleStore::loadChecked();
    ASSERT_TRUE(rules);
    EXPECT_EQ(*rules, (std::vector<Rule>{
                          Rule{RuleCondition::sustained("cpu", 80, 60), {RuleAction::show("metrics")}, true},
                          Rule{RuleCondition::presenting(), {}, false},
                      }));
}

// A file that exists but cannot be used is nothing, never an empty list, and
// stays byte for byte as it was: not moved, copied or rewritten.
TEST_F(RuleStoreTest, UnusableFileIsNothingAndLeftAlone) {
    const std::string good = R"({"when":{"onPower":{}},"then":[{"hide":{"_0":"clock"}}],"enabled":true})";
    auto with = [&](const std::string& when) {
        return R"([)" + good + R"(,{"when":)" + when + R"(,"then":[{"hide":{"_0":"clock"}}],"enabled":true}])";
    };
    const std::string cases[] = {
        "not json",
        "{}",
        "[1]",
        R"([{"when":{"onPower":{}},"then":[]}])",                             // missing key
        R"([{"when":{"onPower":{}},"then":[],"enabled":1}])",                 // wrong type
        R"([{"when":{"onPower":{},"onBattery":{}},"then":[],"enabled":true}])", // two cases
        R"([{"when":{"nope":{}},"then":[],"enabled":true}])",                 // no known case
        R"([{"when":{"onPower":true},"then":[],"enabled":true}])",            // payload not an object
        R"([{"when":{"onPower":{}},"then":[{"show":{"_0":"dock"}}],"enabled":true}])",
        R"([{"when":{"onPower":{}},"then":[{"show":{}}],"enabled":true}])",
        with(R"({"afterHour":{"_0":-1}})"),
        with(R"({"afterHour":{"_0":24}})"),
        with(R"({"afterHour":{"_0":2.5}})"),
        with(R"({"afterHour":{"_0":true}})"),
        with(R"({"sustained":{"metric":"cpu","above":1e300,"seconds":60}})"),
        with(R"({"sustained":{"metric":"cpu","above":0.5,"seconds":60}})"),
        with(R"({"sustained":{"metric":"cpu","above":99.5,"seconds":60}})"),
        with(R"({"sustained":{"metric":"cpu","above":true,"seconds":60}})"),
        with(R"({"sustained":{"metric":"cpu","above":80,"seconds":0}})"),
        with(R"({"sustained":{"metric":"cpu","above":80,"seconds":-30}})"),
        with(R"({"sustained":{"metric":"cpu","above":80,"seconds":86401}})"),
        with(R"({"sustained":{"metric":"gpu","above":80,"seconds":60}})"),
        with(R"({"frontmostApp":{"_0":""}})"),
        with(R"({"frontmostApp":{"_0":")" + std::string(61, 'x') + R"("}})"),
        with(R"({"onNetwork":{"_0":""}})"),
        with(R"({"onNetwork":{"_0":")" + std::string(33, 'n') + R"("}})"),
    };
    for (const std::string& bytes : cases) {
        ASSERT_TRUE(fs::writeAtomic(RuleStore::path(), bytes));
        EXPECT_FALSE(RuleStore::loadChecked()) << bytes;
        EXPECT_EQ(fs::readFile(RuleStore::path()), bytes);
    }
    // Nothing set aside next to it.
    for (const auto& name : fs::listNames(SUPPORT_DIR)) EXPECT_EQ(name.find("rules.json."), std::string::npos) << name;

    // The limits themselves load: 60 characters of an app (clusters, not bytes), 32 bytes of a network.
    const std::string family = "👨‍👩‍👧";
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += family;
    ASSERT_TRUE(fs::writeAtomic(RuleStore::path(), with(R"({"frontmostApp":{"_0":")" + sixty + R"("}})")));
    auto loaded = RuleStore::loadChecked();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->back().when, RuleCondition::frontmostApp(sixty));
    ASSERT_TRUE(fs::writeAtomic(RuleStore::path(), with(R"({"onNetwork":{"_0":")" + std::string(32, 'n') + R"("}})")));
    EXPECT_TRUE(RuleStore::loadChecked());
}

TEST_F(RuleStoreTest, AFolderAtThePathIsNothing) {
    ASSERT_TRUE(fs::makeDirs(RuleStore::path(), 0700));
    EXPECT_FALSE(RuleStore::loadChecked());
    EXPECT_TRUE(fs::isDirectory(RuleStore::path()));
}

TEST(RuleCoding, CompactOneLineWithTheCaseKeys) {
    EXPECT_EQ(*RuleCoding::encode(Rule{RuleCondition::sustained("cpu", 80, 60), {RuleAction::show("metrics")}}),
              R"({"when":{"sustained":{"metric":"cpu","above":80,"seconds":60}},"then":[{"show":{"_0":"metrics"}}],"enabled":true})");
    EXPECT_EQ(*RuleCoding::encode(Rule{RuleCondition::onBattery(), {RuleAction::hideIcons()}, false}),
              R"({"when":{"onBattery":{}},"then":[{"hideIcons":{}}],"enabled":false})");
    EXPECT_EQ(*RuleCoding::encode(std::vector<Rule>{}), "[]");
}
