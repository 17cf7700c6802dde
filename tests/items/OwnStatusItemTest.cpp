// The status item every own item makes: seated before it exists, named,
// and pressing it reaches its owner only while the owner lives.
#include "tests/platform/ui/UiTestSupport.hpp"

#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/items/OwnStatusItem.hpp"

using namespace orv;

namespace {

struct PressCounter {
    int* presses;
    void clicked() { ++*presses; }
};

class OwnStatusItemTest : public uitest::UiTest {
protected:
    void TearDown() override {
        SeatStore::setSeat(name, std::nullopt);
        UiTest::TearDown();
    }
    const std::string name = "orvelline.clock";
};

} // namespace

TEST_F(OwnStatusItemTest, TheSeatComesFirstAndAPressReachesOnlyALiveOwner) {
    int presses = 0;
    auto owner = std::make_shared<PressCounter>(PressCounter{&presses});
    auto item = OwnStatusItem::make(name, std::weak_ptr<PressCounter>(owner));
    ASSERT_TRUE(item);
    EXPECT_TRUE(SeatStore::seat(name)) << "seeded from the ladder";
    EXPECT_EQ(item->autosaveName(), name);
    EXPECT_EQ(item->button()->identifier(), name);

    auto& bar = platform::ui::StatusBar::system();
    ASSERT_TRUE(bar.press(item->handle()));
    EXPECT_EQ(presses, 1);
    owner.reset();
    bar.press(item->handle());
    EXPECT_EQ(presses, 1) << "a press after the owner is gone does nothing";
    bar.removeStatusItem(item);
}
