// This Mac's model: the kind of Mac by name, the device tree's name, the
// System Information answer, and the one background question per process.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Orvelline/readouts/MacModel.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/hardware/HostFacts.hpp"
#include "platform/process/ToolTable.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
using namespace std::string_literals;
namespace fs = platform::fs;

namespace {

const bool forgetsModel = orvtest::forgetBeforeEachTest([] { MacModel::testing::reset(); });

class MacModelTest : public ::testing::Test {
protected:
    void TearDown() override {
        platform::ToolTable::shared().resetForTests();
        (void)platform::Defaults::standard().remove(MacModel::cacheKey());
        (void)platform::host::resetHostFact("marketing-name");
        MacModel::testing::reset();
    }
    // system_profiler as a fixture script that counts its runs.
    std::string mapTool(const std::string& answer) {
        const std::string dir = fs::join(orvtest::scratchRoot(), "fixtures");
        EXPECT_TRUE(fs::makeDirs(dir));
        const std::string path = fs::join(dir, "system_profiler");
        EXPECT_TRUE(fs::writeAtomic(path, "#!/bin/sh\necho run >> \"$(dirname \"$0\")/runs\"\nprintf '%s' '" + answer + "'\n",
                                    0755));
        ::chmod(path.c_str(), 0755);
        platform::ToolTable::shared().map("/usr/sbin/system_profiler", path);
        return fs::join(dir, "runs");
    }
    static int runs(const std::string& file) {
        const std::string text = fs::readFile(file).value_or("");
        return int(std::count(text.begin(), text.end(), '\n'));
    }
    orvtest::VirtualTime time;
};

TEST(MacModelKinds, TheFirstMatchingKindDecidesIgnoringCase) {
    const struct {
        std::optional<std::string> name;
        const char* symbol;
    } cases[] = {{"MacBook Pro (14-inch, M5 Max)", "laptopcomputer"}, {"MacBook Air", "laptopcomputer"},
                 {"Mac Studio", "macstudio"},  {"MAC MINI", "macmini"},        {"Mac Pro", "macpro.gen3"},
                 {"iMac", "desktopcomputer"}, {"Kelvaro's box", "desktopcomputer"}, {std::nullopt, "desktopcomputer"}};
    for (const auto& c : cases) EXPECT_EQ(MacModel::symbolName(c.name), c.symbol) << c.name.value_or("(none)");
}

TEST(MacModelKinds, SystemInformationNamesTheMacOnlyInItsExpectedShape) {
    const struct {
        const char* json;
        std::optional<std::string> name;
    } cases[] = {
        {R"({"SPHardwareDataType":[{"machine_name":" Mac Studio ","machine_model":"Mac17,15"}]})", " Mac Studio "},
        {R"({"SPHardwareDataType":[{"machine_name":"Mac mini"},{"machine_name":"second"}]})", "Mac mini"},
        {R"({})", std::nullopt},
        {R"({"SPHardwareDataType":[]})", std::nullopt},
        {R"({"SPHardwareDataType":[{"machine_name":""}]})", std::nullopt},
        {R"({"SPHardwareDataType":[{"machine_name":7}]})", std::nullopt},
        {R"({"SPHardwareDataType":{"machine_name":"Mac mini"}})", std::nullopt},
        {R"([{"machine_name":"Mac mini"}])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(MacModel::machineName(c.json), c.name) << c.json;
}

TEST_F(MacModelTest, TheDeviceTreeNameIsTrimmedAndABlankOneIsNoName) {
    EXPECT_EQ(MacModel::deviceTreeName(), "MacBook Pro (14-inch, M5 Max)");
    EXPECT_EQ(MacModel::symbol(), "laptopcomputer");
    ASSERT_TRUE(platform::host::setMarketingName("\0 \0  \n"s));
    EXPECT_FALSE(MacModel::deviceTreeName());
    EXPECT_FALSE(MacModel::name());
    EXPECT_EQ(MacModel::displayName(), "This Mac");
    EXPECT_EQ(MacModel::symbol(), "desktopcomputer");
    ASSERT_TRUE(platform::Defaults::standard().set(MacModel::cacheKey(), platform::Value("Mac Studio")));
    EXPECT_EQ(MacModel::name(), "Mac Studio") << "the cache answers when the device tree does not";
    EXPECT_EQ(MacModel::cacheKey(), "macModelName.Mac16,7");
    EXPECT_EQ(MacModel::symbol(), "macstudio");
    platform::symbols::markMissing("macstudio");
    EXPECT_EQ(MacModel::symbol(), "desktopcomputer") << "a symbol this system lacks";
    platform::symbols::clearMissing();
}

TEST_F(MacModelTest, AskedOnceInTheBackgroundCachedAndCalledBackOnce) {
    ASSERT_TRUE(platform::host::setMarketingName(std::nullopt));
    const std::string counter = mapTool(R"({"SPHardwareDataType":[{"machine_name":"Mac Studio"}]})");
    int called = 0;
    MacModel::resolveIfNeeded([&] { ++called; });
    MacModel::resolveIfNeeded([&] { called += 100; }); // while the first runs: nothing
    EXPECT_TRUE(MacModel::testing::resolving());
    EXPECT_EQ(called, 0) << "never answered on the calling turn";
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(called, 1);
    EXPECT_FALSE(MacModel::testing::resolving());
    EXPECT_EQ(runs(counter), 1);
    EXPECT_EQ(platform::Defaults::standard().getString(MacModel::cacheKey()), "Mac Studio");
    EXPECT_EQ(MacModel::name(), "Mac Studio");
    EXPECT_EQ(MacModel::symbol(), "macstudio");

    MacModel::resolveIfNeeded([&] { called += 10; });
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(called, 1) << "a cached name needs no question";
    EXPECT_EQ(runs(counter), 1);
}

TEST_F(MacModelTest, AFailedQuestionIsNeitherRetriedNorCalledBack) {
    ASSERT_TRUE(platform::host::setMarketingName(std::nullopt));
    const std::string counter = mapTool("{}");
    int called = 0;
    MacModel::resolveIfNeeded([&] { ++called; });
    ASSERT_TRUE(orvtest::settleOffMainWork());
    MacModel::resolveIfNeeded([&] { ++called; });
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(called, 0);
    EXPECT_EQ(runs(counter), 1);
    EXPECT_FALSE(platform::Defaults::standard().getString(MacModel::cacheKey()));

    MacModel::testing::reset(); // a new process: a tool that cannot start
    platform::ToolTable::shared().map("/usr/sbin/system_profiler", fs::join(orvtest::scratchRoot(), "no-such-tool"));
    EXPECT_FALSE(MacModel::askSystemInformation());
    MacModel::resolveIfNeeded([&] { ++called; });
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(called, 0);
    EXPECT_FALSE(MacModel::testing::resolving());
}

TEST_F(MacModelTest, ADeviceTreeNameNeedsNoQuestion) {
    const std::string counter = mapTool(R"({"SPHardwareDataType":[{"machine_name":"Mac Studio"}]})");
    int called = 0;
    MacModel::resolveIfNeeded([&] { ++called; });
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(called, 0);
    EXPECT_EQ(runs(counter), 0);
}

TEST_F(MacModelTest, TheSimulatedMacsSystemInformationKnowsANameTheDeviceTreeLacks) {
    ASSERT_TRUE(platform::host::setMarketingName(std::nullopt));
    EXPECT_EQ(MacModel::askSystemInformation(), "MacBook Pro (14-inch, M5 Max)");
}

TEST(MacModel, TheSelfTestPassesEveryCheck) {
    std::vector<std::string> failed;
    int checks = 0;
    MacModel::selfTest([&](bool ok, const std::string& what) {
        ++checks;
        if (!ok) failed.push_back(what);
    });
    EXPECT_EQ(checks, 6);
    EXPECT_TRUE(failed.empty()) << failed.front();
}

} // namespace
