// Publishing this Mac's layout: the records of hand placements, the edit's
// stamp, the request to publish and forgetting the account.
#include "Orvelline/foundation/EventLog.hpp"
#include "tests/layoutsync/LayoutSyncTestSupport.hpp"
#include "tests/support/RunningAppRole.hpp"

using namespace layouttest;
using orv::IconPlan;
using orv::PlanSide;
using Move = orv::DisplayProfiles::Move;

namespace {

using Publishing = LayoutSyncTest;

TEST_F(Publishing, RecordsNeverLetAnOlderStampWin) {
    const LS::MoveRecords start{{"a", {"keep", std::nullopt, 10}}};
    const auto older = LS::recording({{"a", PlanSide::hide, "b"}}, 9, start);
    EXPECT_EQ(older, start);
    const auto equal = LS::recording({{"a", PlanSide::hide, "b"}}, 10, start);
    EXPECT_EQ(equal.at("a"), (LS::MoveRecord{"hide", std::string("b"), 10}));
    EXPECT_EQ(LS::recording({{"c", PlanSide::unknown, std::nullopt}}, 11, {}), LS::MoveRecords{});

    EXPECT_EQ(LS::everyPlacement(plan({"a", "b"}, {"c"}, {"d"})),
              (std::vector<Move>{{"a", PlanSide::keep, std::nullopt},
                                 {"b", PlanSide::keep, "a"},
                                 {"c", PlanSide::hide, std::nullopt},
                                 {"d", PlanSide::alwaysHide, std::nullopt}}));
}

TEST_F(Publishing, ApplyingRecordsMovesOnlyRecordedEntriesTheyName) {
    const IconPlan here = plan({"a", "b", "c"}, {"d"});
    struct Row {
        const char* what;
        LS::MoveRecords records;
        IconPlan want;
    } rows[] = {
        {"none", {}, here},
        {"after its recorded neighbour", {{"a", {"hide", std::string("d"), 1}}}, plan({"b", "c"}, {"d", "a"})},
        {"an entry on neither plan is never added", {{"zz", {"hide", std::nullopt, 1}}}, here},
        {"already on its side", {{"a", {"keep", std::nullopt, 1}}}, here},
        {"oldest first: the later record leaves it last",
         {{"b", {"hide", std::nullopt, 2}}, {"a", {"hide", std::nullopt, 1}}},
         plan({"c"}, {"b", "a", "d"})},
    };
    for (const auto& r : rows) EXPECT_EQ(LS::applyingRecords(r.records, here), r.want) << r.what;
    EXPECT_EQ(LS::applyingRecords(std::nullopt, here), here);
}

TEST_F(Publishing, ACommandLineRunNeverWritesALayout) {
    ASSERT_FALSE(orv::AccountGate::isOpen);
    ASSERT_TRUE(plan({"a"}, {}).save(false));
    LS::noteEdit(plan({"a"}, {}), 100, std::vector<std::string>{"a"}, true, {});
    EXPECT_FALSE(LS::publishThisMac());
    EXPECT_FALSE(platform::fs::exists(LS::path()));
    EXPECT_EQ(backups, 0);
}

TEST_F(Publishing, AnEditIsStampedWithThisMacAndItsRecords) {
    orvtest::RunningAppRole app;
    orv::DisplayProfiles::rememberLiveConfigID(deskID);
    const IconPlan edited = plan({"b"}, {"a"});
    LS::noteEdit(edited, 100, std::vector<std::string>{"x", "y"}, false, {{"a", PlanSide::hide, std::nullopt}});
    const auto published = LS::readShared();
    ASSERT_TRUE(published);
    EXPECT_EQ(published->plan, edited);
    EXPECT_EQ(published->editedAt, 100);
    EXPECT_EQ(published->editedOn, LS::deviceID());
    EXPECT_EQ(published->editedOnName, "Ada's MacBook");
    EXPECT_EQ(published->mainOrder, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(published->moves, (LS::MoveRecords{{"a", {"hide", std::nullopt, 100}}}));
    EXPECT_EQ(LS::applied(deskID), 100) << "this Mac's own edit is never adopted back";

    // The next edit keeps the earlier record and, asked for no order, the published one.
    LS::noteEdit(plan({"b", "c"}, {"a"}), 200, std::nullopt, false, {{"c", PlanSide::keep, "b"}});
    const auto next = LS::readShared();
    ASSERT_TRUE(next && next->moves);
    EXPECT_EQ(next->moves->size(), 2u);
    EXPECT_EQ(next->mainOrder, (std::vector<std::string>{"x", "y"}));

    name.reset();
    LS::noteEdit(plan({"b"}, {}), 300, std::nullopt, false, {});
    EXPECT_EQ(LS::readShared()->editedOnName, "another Mac");
}

TEST_F(Publishing, APersonaHoldsBackEditsButNotARequest) {
    orvtest::RunningAppRole app;
    defaults().set(orv::Personas::choiceKey, std::string("glance"));
    ASSERT_TRUE(orv::Personas::isActive());
    LS::noteEdit(plan({"a"}, {}), 100, std::nullopt, false, {});
    EXPECT_FALSE(platform::fs::exists(LS::path()));
    ASSERT_TRUE(plan({"a"}, {}).save(false));
    EXPECT_TRUE(LS::publishThisMac());
    EXPECT_TRUE(platform::fs::exists(LS::path()));
}

TEST_F(Publishing, ARequestPublishesEveryEntryOrNothingWhenItCannot) {
    orvtest::RunningAppRole app;
    EXPECT_FALSE(LS::publishThisMac()) << "an empty plan is never published";
    ASSERT_TRUE(plan({"a", "b"}, {"c"}).save(false));
    syncing = false;
    EXPECT_FALSE(LS::publishThisMac());
    syncing = true;

    defaults().set(orv::Personas::layoutProfileKey, std::string("deleted"));
    EXPECT_FALSE(LS::publishThisMac()) << "the followed layout is gone";
    EXPECT_EQ(events().find("layout.published"), std::string::npos);
    defaults().remove(orv::Personas::layoutProfileKey);

    EXPECT_TRUE(LS::publishThisMac());
    EXPECT_EQ(backups, 1);
    const auto published = LS::readShared();
    ASSERT_TRUE(published && published->moves);
    EXPECT_EQ(published->moves->size(), 3u);
    EXPECT_NE(events().find("this Mac's layout, by request, rows only (the bar could not be read)"),
              std::string::npos);
}

TEST_F(Publishing, SigningOutForgetsTheSharedLayoutAndStampsOnly) {
    orvtest::RunningAppRole app;
    orv::DisplayProfiles::rememberLiveConfigID(deskID);
    LS::noteEdit(plan({"a"}, {}), 100, std::nullopt, false, {});
    ASSERT_TRUE(LS::writeNamed(LS::NamedLayouts{{{"n1", LS::NamedLayout{"Desk", 1, {}, {}}}}}));
    const std::string id = LS::deviceID();
    const std::string shared = LS::appliedSlot(deskID);
    defaults().set(orv::Personas::layoutProfileKey, std::string("n1"));
    EXPECT_EQ(shared, deskID);
    EXPECT_EQ(LS::appliedSlot(deskID), std::string("n1|") + deskID);
    LS::forgetAccount();
    EXPECT_EQ(invalidations, 1);
    EXPECT_FALSE(platform::fs::exists(LS::path()));
    EXPECT_FALSE(defaults().get(LS::appliedKey));
    EXPECT_EQ(LS::applied(deskID), 0);
    EXPECT_TRUE(platform::fs::exists(LS::namedPath()));
    EXPECT_EQ(defaults().getString(LS::deviceIDKey), id);
    EXPECT_EQ(defaults().getString(orv::Personas::layoutProfileKey), std::optional<std::string>("n1"));
}

} // namespace
