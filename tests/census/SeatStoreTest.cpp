// The seat store's rule: what the app stood aside is where it means it to
// be, the person's seat is remembered beside it, a seat the person changes
// ends the stand-aside, and while the logo needs its room no pass brings
// anything into view.
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/census/StageKeys.hpp"
#include "tests/census/BarTestSupport.hpp"

using namespace orv;
using orvtest::BarTest;
using SeatStore::PassVerdict;
using SeatStore::Reason;

namespace {

class SeatStoreTest : public BarTest {
protected:
    void TearDown() override {
        SeatStore::endStandAsides();
        for (const char* name : {"orvelline.metrics", "orvelline.wifi", "orvelline.clock"})
            SeatStore::setSeat(name, std::nullopt);
        BarTest::TearDown();
    }
};

} // namespace

// The verdict a pass gets for one item, from the store alone.
TEST(SeatStoreRule, AStandAsideIsNeverMovedAndTheLogosRoomTakesNothingNew) {
    const SeatStore::StandAside aside{"orvelline.metrics", 675, 928, Reason::logoRoom};
    const SeatStore::StandAside menus{"orvelline.clock", 640, 960, Reason::menusRoom};
    struct Case {
        const char* what;
        std::optional<SeatStore::StandAside> aside;
        bool logoRoomHeld;
        bool intoVisible;
        PassVerdict want;
    };
    const Case cases[] = {
        {"nothing stands aside: any move", std::nullopt, false, true, PassVerdict::move},
        {"nothing aside, a move out of view", std::nullopt, false, false, PassVerdict::move},
        {"aside for the logo, brought back into view", aside, true, true, PassVerdict::standAside},
        {"aside for the logo, moved within the hidden side", aside, true, false, PassVerdict::standAside},
        {"aside for the menus, with no logo room held", menus, false, true, PassVerdict::standAside},
        {"another readout into view while the logo needs room", std::nullopt, true, true, PassVerdict::logoRoom},
        {"another readout out of view while the logo needs room", std::nullopt, true, false, PassVerdict::move},
    };
    for (const auto& c : cases) EXPECT_EQ(SeatStore::mayMove(c.aside, c.logoRoomHeld, c.intoVisible), c.want) << c.what;
}

TEST_F(SeatStoreTest, HoldsThePersonsSeatWhileAnItemStandsAsideAndLetsThePersonOverrule) {
    SeatStore::setSeat("orvelline.metrics", 928); // where the app stood it
    SeatStore::setSeat("orvelline.wifi", 948);
    SeatStore::standAside({"orvelline.metrics", 675, 928}, Reason::logoRoom);
    SeatStore::standAside({"orvelline.wifi", 663, 948}, Reason::logoRoom);
    EXPECT_TRUE(SeatStore::standsAside("orvelline.metrics"));
    EXPECT_TRUE(SeatStore::logoRoomHeld());
    EXPECT_EQ(SeatStore::personSeat("orvelline.metrics"), 675.0);
    EXPECT_EQ(SeatStore::mayMove("orvelline.metrics", true), PassVerdict::standAside);
    EXPECT_EQ(SeatStore::mayMove("orvelline.clock", true), PassVerdict::logoRoom);
    EXPECT_EQ(SeatStore::mayMove("orvelline.clock", false), PassVerdict::move);

    // A second stand-aside of the same item keeps the person's first seat.
    SeatStore::setSeat("orvelline.metrics", 930);
    SeatStore::standAside({"orvelline.metrics", 928, 930}, Reason::logoRoom);
    EXPECT_EQ(SeatStore::personSeat("orvelline.metrics"), 675.0);

    // The person drags Wi-Fi: their seat stands, the stand-aside is over.
    SeatStore::setSeat("orvelline.wifi", 700);
    EXPECT_FALSE(SeatStore::standsAside("orvelline.wifi"));
    EXPECT_EQ(SeatStore::personSeat("orvelline.wifi"), 700.0);
    EXPECT_EQ(SeatStore::mayMove("orvelline.wifi", false), PassVerdict::move);
    const SeatStore::Seats filed = SeatStore::personSeats({{"orvelline.metrics", 930}, {"orvelline.wifi", 700}});
    EXPECT_EQ(filed, (SeatStore::Seats{{"orvelline.metrics", 675}, {"orvelline.wifi", 700}}));

    SeatStore::endStandAsides(Reason::menusRoom);
    EXPECT_TRUE(SeatStore::logoRoomHeld()) << "ending another reason's stand-asides keeps the logo's";
    SeatStore::endStandAsides(Reason::logoRoom);
    EXPECT_FALSE(SeatStore::logoRoomHeld());
    EXPECT_TRUE(SeatStore::standingAside().empty());
}

// A move of the order pass takes the logo's room when it brings an icon from
// left of the button to its right (the live order runs left to right).
TEST(SeatStoreRule, AMoveEntersTheButtonsRoomOnlyWhenItCrossesToTheRight) {
    using StageOrder::Move;
    const std::string b = StageOrder::buttonKey;
    const std::vector<std::string> live = {"a", b, "c", "d"};
    struct Case {
        const char* what;
        Move move;
        bool want;
    };
    const Case cases[] = {
        {"left of the button to right of it", {"a", Move::Side::rightOf, "c"}, true},
        {"left of the button to just right of it", {"a", Move::Side::rightOf, b}, true},
        {"right of it to left of it", {"d", Move::Side::leftOf, b}, false},
        {"within the room right of it", {"d", Move::Side::leftOf, "c"}, false},
        {"an icon the bar lacks", {"x", Move::Side::rightOf, "c"}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(StageOrder::entersButtonRoom(live, c.move), c.want) << c.what;
}
