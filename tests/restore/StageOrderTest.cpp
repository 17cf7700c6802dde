// The live Main Stage: the items right of the divider on the bar row, keyed
// left to right, and none whenever the bar cannot be read as a whole.
#include <gtest/gtest.h>

#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/restore/StageOrder.hpp"
#include "tests/census/BarTestSupport.hpp"

using namespace orv;

namespace {

class LiveStage : public orvtest::BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        ASSERT_TRUE(server().reset());
        // It lays out more items than fit beside the front app's menus.
        ASSERT_EQ(server().setKnob("menusTakeRoom", "off"), "");
        ASSERT_TRUE(makeOwnLogo());
    }
    void TearDown() override {
        (void)platform::privacy::grant(platform::privacy::Service::Accessibility, orvtest::kProductId);
        Permissions::resetForTests();
        Census::resetForTests();
        BarTest::TearDown();
    }
    static void makeDivider() { ASSERT_TRUE(makeOwnItem("orvelline.hide.separator", "Orvelline divider", 8)); }

    static std::vector<std::string> keysOf(const std::vector<StageOrder::StageItem>& stage) {
        std::vector<std::string> out;
        for (const auto& s : stage) out.push_back(s.key);
        return out;
    }
};

} // namespace

TEST_F(LiveStage, KeysTheItemsRightOfTheDividerLeftToRight) {
    // Made before the divider, the clock and the toggle sit right of it; made
    // after it, the second clock-like item sits left of it, behind the curtain.
    ASSERT_TRUE(makeOwnItem("orvelline.clock", "Orvelline clock"));
    ASSERT_TRUE(makeOwnItem("orvelline.hide.toggle", "Orvelline toggle"));
    makeDivider();
    ASSERT_TRUE(makeOwnItem("orvelline.weather", "Orvelline weather"));
    const auto census = Census::menuBarItems();
    const auto stage = StageOrder::liveMain(census);
    ASSERT_TRUE(stage);
    const auto keys = keysOf(*stage);
    ASSERT_GE(keys.size(), 4u);
    EXPECT_TRUE(std::is_sorted(stage->begin(), stage->end(),
                               [](const auto& a, const auto& b) { return a.item.x() < b.item.x(); }));
    EXPECT_EQ(std::count(keys.begin(), keys.end(), StageOrder::buttonKey), 1);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "com.zentrova.orvelline#orvellineclock"), 1);
    for (const char* absent :
         {"com.zentrova.orvelline#orvellinehidetoggle", "com.zentrova.orvelline#orvellinehideseparator",
          "com.zentrova.orvelline#orvellineweather"})
        EXPECT_EQ(std::count(keys.begin(), keys.end(), absent), 0) << absent;
    // An app with two items has numbered twins; one with a single item is its bundle.
    for (const char* present :
         {"com.zentrova.kestrelo#kestrelo", "com.zentrova.kestrelo#kestrelo#1", "com.getdropbox.dropbox",
          "com.apple.controlcenter#comapplemenuextrawifi", "com.apple.controlcenter#comapplemenuextraclock"})
        EXPECT_EQ(std::count(keys.begin(), keys.end(), present), 1) << present;
    EXPECT_EQ(keys.back(), "com.apple.controlcenter#comapplemenuextraclock");
    for (const auto& s : *stage) {
        EXPECT_FALSE(s.item.isOffscreen());
        if (s.key == "com.getdropbox.dropbox") {
            EXPECT_EQ(s.name, "Dropbox");
        }
    }
    // Read from the bar itself, the same stage.
    const auto fresh = StageOrder::liveMain();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(keysOf(*fresh), keys);
}

TEST_F(LiveStage, AnUnreadableBarHasNoStage) {
    struct Row {
        const char* what;
        std::function<void()> setUp;
        std::optional<std::vector<BarItem>> items;
    } rows[] = {
        {"no divider on the bar", [] {}, std::nullopt},
        {"an empty census", [] { makeDivider(); }, std::vector<BarItem>{}},
        {"no Accessibility grant",
         [] {
             makeDivider();
             revokeAccessibility();
             Permissions::resetForTests();
         },
         std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(server().reset());
        ASSERT_TRUE(makeOwnLogo());
        r.setUp();
        EXPECT_FALSE(StageOrder::liveMain(r.items));
        (void)platform::privacy::grant(platform::privacy::Service::Accessibility, orvtest::kProductId);
        Permissions::resetForTests();
    }
}
