// Planning the Main Stage order: the drags, the readout and seat rules, the
// gates and which icons take part.
#include <gtest/gtest.h>

#include "Orvelline/census/PlanIndex.hpp"
#include "Orvelline/census/StageKeys.hpp"
#include "Orvelline/restore/StageOrder.hpp"

namespace {

namespace SO = orv::StageOrder;
using Order = std::vector<std::string>;
using Side = SO::Move::Side;

const std::string button = SO::buttonKey;
const std::string camera = *SO::pinnedBySystem.begin();
const std::string weather = SO::ownKey("orvelline.weather");
const std::string clock_ = SO::ownKey("orvelline.clock");

bool sharedInTargetOrder(const Order& after, const Order& target) {
    Order shared;
    for (const auto& k : after)
        if (std::find(target.begin(), target.end(), k) != target.end() && k != button && k != camera) shared.push_back(k);
    Order wanted;
    for (const auto& k : target)
        if (std::find(after.begin(), after.end(), k) != after.end() && k != button && k != camera &&
            std::find(wanted.begin(), wanted.end(), k) == wanted.end())
            wanted.push_back(k);
    return shared == wanted;
}

TEST(StageOrderMoves, EveryPlanPutsTheSharedIconsInTheTargetsOrder) {
    struct Row {
        const char* what;
        Order current, target;
        size_t moves;
    } rows[] = {
        {"full reversal", {"a", "b", "c", "d"}, {"d", "c", "b", "a"}, 3},
        {"already matching", {"a", "b", "c"}, {"a", "b", "c"}, 0},
        {"one shared icon", {"a", "x"}, {"a", "y"}, 0},
        {"icons in order stay put", {"a", "x", "c", "b", "d"}, {"a", "b", "c", "d"}, 1},
        {"only this Mac's icons never move", {"m", "b", "n", "a"}, {"a", "b"}, 1},
        {"the button and indicator never move", {button, camera, "b", "a"}, {"a", camera, "b", button}, 1},
        {"duplicates in the target count once", {"b", "a"}, {"a", "b", "a"}, 1},
    };
    for (const auto& r : rows) {
        const auto planned = SO::moves(r.current, r.target);
        EXPECT_EQ(planned.size(), r.moves) << r.what;
        for (const auto& m : planned) {
            EXPECT_NE(m.key, button) << r.what;
            EXPECT_NE(m.key, camera) << r.what;
        }
        const Order after = SO::apply(planned, r.current);
        EXPECT_TRUE(sharedInTargetOrder(after, r.target)) << r.what;
        Order sortedBefore = r.current, sortedAfter = after;
        std::sort(sortedBefore.begin(), sortedBefore.end());
        std::sort(sortedAfter.begin(), sortedAfter.end());
        EXPECT_EQ(sortedAfter, sortedBefore) << r.what << ": nothing lost or repeated";
        for (const auto& only : r.current) {
            if (std::find(r.target.begin(), r.target.end(), only) != r.target.end()) continue;
            for (const auto& m : planned) EXPECT_NE(m.key, only) << r.what;
        }
    }
}

TEST(StageOrderMoves, TheFirstTargetIconGoesLeftOfAKeptOne) {
    const auto planned = SO::moves({"b", "c", "a"}, {"a", "b", "c"});
    ASSERT_EQ(planned.size(), 1u);
    EXPECT_EQ(planned[0], (SO::Move{"a", Side::leftOf, "b"}));
    EXPECT_EQ(SO::apply(planned, {"b", "c", "a"}), (Order{"a", "b", "c"}));
}

TEST(StageOrderMoves, HiddenIconsTakenOutOfTheTargetAreNeverDragged) {
    const Order live{"a", "b", "c"};
    const Order published{"c", "a", "b"}; // this Mac hides c
    EXPECT_FALSE(SO::moves(live, published).empty()) << "the raw order would drag the hidden icon";
    EXPECT_TRUE(SO::moves(live, SO::without(published, {"c"})).empty());
}

TEST(StageOrderMoves, ApplyingSkipsMissingKeysAndKeepsAKeyWithoutItsAnchor) {
    const Order order{"a", "b", "c"};
    EXPECT_EQ(SO::apply({{"z", Side::rightOf, "a"}}, order), order);
    EXPECT_EQ(SO::apply({{"a", Side::rightOf, "z"}}, order), order);
    EXPECT_EQ(SO::apply({{"c", Side::leftOf, "a"}}, order), (Order{"c", "a", "b"}));
    EXPECT_TRUE(SO::apply({{"a", Side::rightOf, "b"}}, {}).empty());
}

TEST(StageOrderReadouts, SidesOfTheButtonAndMissingReadouts) {
    // Live: weather right of the button; the target wants it (and the clock) left of it.
    const Order live{"x", button, weather, clock_};
    const Order target{weather, clock_, button, "x"};
    EXPECT_EQ(SO::readoutsLeftOfButton(live, target), (Order{weather, clock_}));
    EXPECT_EQ(SO::readoutsOnWrongSide(live, target),
              (std::vector<SO::WrongSide>{{weather, true}, {clock_, true}}));
    EXPECT_TRUE(SO::readoutsOnWrongSide(live, {weather, "x"}).empty()) << "an order without the button reports nothing";
    EXPECT_TRUE(SO::readoutsLeftOfButton(live, {weather, "x"}).empty());

    const std::string battery = SO::ownKey("orvelline.battery");
    const Order wants{"a", "b", battery, weather, "com.other.app"};
    EXPECT_EQ(SO::missingReadouts({"a", "b", weather}, wants), Order{battery})
        << "found though the other icons are in order";
    EXPECT_TRUE(SO::moves({"a", "b", weather}, wants).empty());
    EXPECT_FALSE(SO::ownReadout("com.other.app#orvellineweather"));
    EXPECT_EQ(SO::ownReadout(weather), std::optional<std::string>("orvelline.weather"));
}

TEST(StageOrderReadouts, SeatsAndGates) {
    EXPECT_EQ(SO::seatOnStage(687, 659), std::optional<bool>(false));
    EXPECT_EQ(SO::seatOnStage(658, 659), std::optional<bool>(true));
    EXPECT_EQ(SO::seatOnStage(std::nullopt, 659), std::nullopt);
    EXPECT_DOUBLE_EQ(SO::seatLeftOfButton(659, 657, 0, 1), 658);
    const double first = SO::seatLeftOfButton(659, 657, 0, 2), second = SO::seatLeftOfButton(659, 657, 1, 2);
    EXPECT_TRUE(first > second && first < 659 && second > 657) << "both inside the gap, the first nearest the divider";

    EXPECT_TRUE(SO::publisherShouldRestore(1, 2));
    EXPECT_FALSE(SO::publisherShouldRestore(0, 0));
    EXPECT_FALSE(SO::publisherShouldRestore(2, 3));
    EXPECT_TRUE(SO::followGate(true, false, false, true)) << "the first reading after a launch";
    EXPECT_FALSE(SO::followGate(false, false, false, true)) << "an unchanged bar";
    EXPECT_FALSE(SO::followGate(true, true, true, false)) << "inside the cool-down";
}

TEST(StageOrderRows, WhoTakesPartInTheOrder) {
    EXPECT_FALSE(SO::onStageRow(-1, 1295, 5));
    EXPECT_TRUE(SO::onStageRow(1066, 5, 5));
    EXPECT_FALSE(SO::onStageRow(-1, 5, 5));
    EXPECT_TRUE(SO::onStageRow(1066, 900, std::nullopt));

    using orv::PlanSide;
    EXPECT_FALSE(SO::ordersOnStage(PlanSide::hide, false));
    EXPECT_FALSE(SO::ordersOnStage(PlanSide::alwaysHide, false));
    EXPECT_TRUE(SO::ordersOnStage(PlanSide::keep, false));
    EXPECT_TRUE(SO::ordersOnStage(PlanSide::unknown, false));
    EXPECT_TRUE(SO::ordersOnStage(PlanSide::alwaysHide, true));

    orv::PlacedItem dropbox;
    dropbox.bundle = "com.getdropbox.dropbox";
    dropbox.label = "Dropbox";
    orv::PlacedItem ours = dropbox;
    ours.bundle = "com.zentrova.orvelline";
    ours.ours = true;
    ours.identifier = "orvelline.weather";
    orv::IconPlan hides;
    hides.hide = {"com.getdropbox.dropbox"};
    hides.alwaysHide = {"com.zentrova.orvelline"};
    const auto everyAppInstalled = [](const std::string&) { return true; };
    const Order keys{"com.getdropbox.dropbox", weather};
    EXPECT_EQ(SO::planHidden(keys, {dropbox, ours}, orv::PlanIndex(hides, false, everyAppInstalled)), std::set<std::string>{keys[0]});
    orv::IconPlan keeps;
    keeps.show = {"com.getdropbox.dropbox"};
    EXPECT_TRUE(SO::planHidden(keys, {dropbox, ours}, orv::PlanIndex(keeps, false, everyAppInstalled)).empty());
}

} // namespace
