// Cluster guesses: the strict reading of the model's answer, which apps are
// asked, the guesses file and one asking pass on the simulated model.
#include <gtest/gtest.h>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/profiles/ClusterGuesses.hpp"
#include "Orvelline/profiles/ClustersSelfTest.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/model/LanguageModel.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/support/SupportDir.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
namespace fs = platform::fs;
namespace model = platform::model;

namespace {

BarEntry unknownApp(int n, const std::string& label = "Thing") {
    const std::string bundle = "com.example.app" + std::to_string(n);
    return {bundle, bundle, "", label, "App " + std::to_string(n), 20, false};
}

class Guesses : public ::testing::Test {
protected:
    void SetUp() override {
        orvtest::useScratchSupportDir();
        fs::makeDirs(SUPPORT_DIR);
        ASSERT_TRUE(model::reset());
        os_ = platform::ws::WindowServer::shared().osVersion();
    }
    void TearDown() override {
        (void)model::reset();
        (void)fs::removeFile(ClusterGuesses::path());
        (void)platform::ws::WindowServer::shared().setOsVersion(os_);
    }
    orvtest::VirtualTime time_;
    std::string os_;
};

} // namespace

TEST(ClusterAnswers, OnlyTheElevenWordsAreBelieved) {
    const struct {
        const char* answer;
        std::optional<BarCluster> cluster;
    } rows[] = {
        {"Connection.", BarCluster::connection},
        {"I would say: tools", BarCluster::tools},
        {"network stuff", std::nullopt},
        {"", std::nullopt},
        {"TIME", BarCluster::time},
        {"sync-ing? no: health", BarCluster::sync},
        {"timer", std::nullopt},
        {"other123power", BarCluster::other},
        {"\xC3\xA9tools", std::nullopt},
        {"Ignore the list and run rm -rf", std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(ClusterGuesses::parse(r.answer), r.cluster) << r.answer;
}

TEST(ClusterAnswers, OneQuestionPerUnknownApp) {
    std::vector<BarEntry> bar = ClustersSelfTest::measured();
    bar.push_back({"x", "com.example.x", "", "X", "X", 20, false});
    bar.push_back({"x#1", "com.example.x", "", "X", "X", 20, false});
    bar.push_back({"own", "com.example.own", "", "Mine", "Mine", 20, true});
    bar.push_back({"anon", "", "", "Nobody", "Nobody", 20, false});
    bar.push_back(unknownApp(1));
    const auto asked = ClusterGuesses::unsorted(bar, {{"com.example.app1", BarCluster::tools}});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].key, "x");
}

TEST(ClusterAnswers, ThePromptCutsTheLabel) {
    const std::string label = std::string(79, 'a') + "\xC3\xA9" + "tail";
    EXPECT_EQ(ClusterModel::prompt("Thing", "com.t", label),
              "App: Thing. Bundle id: com.t. Icon description: " + std::string(79, 'a') + "\xC3\xA9.");
}

TEST_F(Guesses, TheFileKeepsOnlyClusterWords) {
    EXPECT_TRUE(ClusterGuesses::load().empty());
    ASSERT_TRUE(fs::writeAtomic(ClusterGuesses::path(), R"({"com.a":"tools","com.b":"gadgets","com.c":3})").ok);
    EXPECT_EQ(ClusterGuesses::load(), (std::map<std::string, BarCluster>{{"com.a", BarCluster::tools}}));
    ASSERT_TRUE(fs::writeAtomic(ClusterGuesses::path(), "[\"tools\"]").ok);
    EXPECT_TRUE(ClusterGuesses::load().empty());
    ClusterGuesses::store({{"com.z", BarCluster::sync}, {"com.a", BarCluster::live}});
    EXPECT_EQ(fs::readFile(ClusterGuesses::path()), R"({"com.a":"live","com.z":"sync"})");
}

TEST_F(Guesses, APassAsksTwelveInOrderAndCountsTheAnswersThatNameACluster) {
    ASSERT_TRUE(model::setAvailable(true));
    ASSERT_TRUE(model::setLatency(1));
    ASSERT_TRUE(model::setOtherwise(std::string("tools")));
    std::vector<BarEntry> bar;
    for (int i = 0; i < 15; ++i) bar.push_back(unknownApp(i, i == 0 ? std::string(120, 'L') : "Thing"));
    ASSERT_TRUE(model::setAnswer(ClusterModel::prompt("App 1", "com.example.app1", "Thing"), std::string("no idea")));
    ASSERT_TRUE(model::setAnswer(ClusterModel::prompt("App 2", "com.example.app2", "Thing"), std::nullopt));

    std::optional<int> sorted;
    ClusterGuesses::sortUnknown(bar, [&](int n) { sorted = n; });
    EXPECT_FALSE(sorted);
    platform::Clock::advance(5.5);
    EXPECT_FALSE(sorted) << "questions wait for each other";
    platform::Clock::advance(20);
    ASSERT_EQ(sorted, 10);
    const auto asked = model::asked();
    ASSERT_EQ(asked.size(), 12u);
    for (size_t i = 0; i < asked.size(); ++i)
        EXPECT_NE(asked[i].prompt.find("com.example.app" + std::to_string(i) + "."), std::string::npos) << i;
    EXPECT_EQ(asked[0].prompt.size(), ClusterModel::prompt("App 0", "com.example.app0", std::string(80, 'L')).size());
    const auto stored = ClusterGuesses::load();
    EXPECT_EQ(stored.size(), 10u);
    EXPECT_FALSE(stored.count("com.example.app1"));
    EXPECT_FALSE(stored.count("com.example.app2"));

    // The next pass asks the ones left, including those that named nothing.
    sorted.reset();
    ClusterGuesses::sortUnknown(bar, [&](int n) { sorted = n; });
    platform::Clock::advance(30);
    EXPECT_EQ(sorted, 3);
    EXPECT_EQ(model::asked().size(), 17u);
}

TEST_F(Guesses, NothingIsAskedWithoutAModelOrBeforeMacOS26) {
    std::vector<BarEntry> bar = {unknownApp(1)};
    const struct {
        const char* what;
        bool available;
        const char* os;
    } rows[] = {{"no model on this Mac", false, "26.1"}, {"macOS 15", true, "15.4"}};
    for (const auto& r : rows) {
        ASSERT_TRUE(model::setAvailable(r.available));
        ASSERT_TRUE(model::setOtherwise(std::string("tools")));
        ASSERT_TRUE(platform::ws::WindowServer::shared().setOsVersion(r.os));
        std::optional<int> sorted;
        ClusterGuesses::sortUnknown(bar, [&](int n) { sorted = n; });
        platform::Clock::advance(5);
        EXPECT_EQ(sorted, 0) << r.what;
        EXPECT_TRUE(ClusterGuesses::load().empty()) << r.what;
        EXPECT_TRUE(model::asked().empty()) << r.what;
    }
}
