// The registered defaults: the atlas, the default derived from the plan and
// the module switches' reading.
#include <set>

#include <gtest/gtest.h>

#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/settings/OrvellineDefaults.hpp"
#include "platform/defaults/Defaults.hpp"
#include "tests/support/SupportDir.hpp"

using namespace orv;
using platform::Defaults;
using platform::Value;

namespace {

// Registrations live for the process: each test puts back the layer it found.
class OrvellineDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvtest::useScratchSupportDir();
        IconPlan::pathOverride.reset();
    }
    void TearDown() override {
        auto& d = Defaults::standard();
        for (const auto& [key, value] : d.registeredDefaults()) {
            auto was = registeredWas_.find(key);
            d.registerReplace(key, was == registeredWas_.end() ? std::nullopt : std::optional(was->second));
        }
    }

private:
    platform::ValueDict registeredWas_ = Defaults::standard().registeredDefaults();
};

TEST_F(OrvellineDefaultsTest, AFreshMacReadsTheAtlasAndAStoredValueWins) {
    const auto& atlas = OrvellineDefaults::atlas();
    std::set<std::string> keys;
    for (const auto& [key, value] : atlas) keys.insert(key);
    EXPECT_EQ(atlas.size(), 35u);
    EXPECT_EQ(keys.size(), atlas.size()) << "keys are unique";
    for (const char* unregistered : {"combinedEnabled", "bluetoothEnabled", "wifiEnabled", "hideTwoDividers"})
        EXPECT_EQ(keys.count(unregistered), 0u) << unregistered;

    auto& d = Defaults::standard();
    ASSERT_TRUE(d.set("metricsEnabled", Value(true)));
    OrvellineDefaults::registerAtlas();
    OrvellineDefaults::registerAtlas(); // the next start registers again
    for (const char* on : {"clockEnabled", "weatherEnabled", "batteryEnabled"}) EXPECT_EQ(d.getBool(on), true) << on;
    EXPECT_EQ(d.getBool("metricsEnabled"), true) << "the person's value wins";
    EXPECT_EQ(d.get("hideAutoCollapseSeconds"), Value(12.0));
    EXPECT_EQ(d.getInteger("batteryLowPercent"), 20);
    EXPECT_EQ(d.getString("batteryLayout"), "column");

    ASSERT_TRUE(d.remove("metricsEnabled"));
    EXPECT_EQ(d.getBool("metricsEnabled"), false);
    EXPECT_FALSE(d.get("combinedEnabled"));
}

TEST_F(OrvellineDefaultsTest, TheSecondDividerPairDefaultsOnExactlyWhenThePlanAlwaysHides) {
    auto& d = Defaults::standard();
    struct Case {
        std::vector<std::string> alwaysHide;
        std::optional<bool> stored;
        bool reads;
    };
    const Case cases[] = {
        {{"com.a"}, std::nullopt, true},
        {{}, std::nullopt, false},
        {{"com.a"}, false, false},
        {{}, true, true},
    };
    for (const auto& c : cases) {
        IconPlan plan;
        plan.show = {"com.s"};
        plan.alwaysHide = c.alwaysHide;
        ASSERT_TRUE(plan.save(false));
        if (c.stored) ASSERT_TRUE(d.set("hideTwoDividers", Value(*c.stored)));
        else (void)d.remove("hideTwoDividers");
        OrvellineDefaults::registerDerived();
        EXPECT_EQ(d.getBool("hideTwoDividers"), c.reads) << c.alwaysHide.size() << " always hidden";
        if (c.stored) {
            EXPECT_EQ(d.persistentDomain(Defaults::appDomain())->at("hideTwoDividers"), Value(*c.stored));
        }
    }
}

TEST_F(OrvellineDefaultsTest, AModuleIsOnOnlyForABooleanTrue) {
    auto& d = Defaults::standard();
    EXPECT_FALSE(moduleOn("noSuchModuleEnabled"));
    OrvellineDefaults::registerAtlas();
    EXPECT_TRUE(moduleOn("weatherEnabled"));
    EXPECT_FALSE(moduleOn("metricsEnabled"));
    ASSERT_TRUE(d.set("metricsEnabled", Value("YES")));
    EXPECT_FALSE(moduleOn("metricsEnabled")) << "text is not a switch";
    ASSERT_TRUE(d.set("metricsEnabled", Value(int64_t(1))));
    EXPECT_FALSE(moduleOn("metricsEnabled")) << "nor is a number";
    ASSERT_TRUE(d.set("metricsEnabled", Value(true)));
    EXPECT_TRUE(moduleOn("metricsEnabled"));
}

} // namespace
