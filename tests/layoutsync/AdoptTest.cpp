// Resolving the account's copy against this Mac's and adopting a newer
// layout from another Mac into this Mac's plan.
#include "Orvelline/census/NewItems.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/profiles/SetupPlans.hpp"
#include "tests/layoutsync/LayoutSyncTestSupport.hpp"
#include "tests/support/RunningAppRole.hpp"

using namespace layouttest;
using orv::IconPlan;

namespace {

using Resolving = LayoutSyncTest;
using Adopting = LayoutSyncTest;

TEST_F(Resolving, TheNewerEditWinsAndBothMacsRecordsSurvive) {
    const auto local = layout(plan({"a"}, {"b"}), 10, "AAAA", "Here");
    const auto newer = layout(plan({"b"}, {"a"}), 20, "BBBB");
    const auto older = layout(plan({"b"}, {"a"}), 5, "BBBB");
    struct Row {
        const char* what;
        std::optional<std::string> local;
        std::string incoming;
        std::optional<std::string> want;
    } rows[] = {
        {"a newer incoming edit is written", bytes(local), bytes(newer), bytes(newer)},
        {"an older copy leaves the newer local edit", bytes(local), bytes(older), std::nullopt},
        {"the same content again writes nothing", bytes(local), bytes(local), std::nullopt},
        {"no local file takes the incoming one", std::nullopt, bytes(older), bytes(older)},
        {"an undecodable local file takes the incoming one", std::string("{"), bytes(older), bytes(older)},
        {"garbage from the wire is refused", bytes(local), "{", std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(LS::resolve(r.local, r.incoming), r.want) << r.what;

    // A tie with different content settles the same way on both Macs.
    const auto tieA = layout(plan({"a"}, {}), 10, "AAAA"), tieB = layout(plan({"b"}, {}), 10, "BBBB");
    EXPECT_EQ(LS::resolve(bytes(tieA), bytes(tieB)), bytes(tieB));
    EXPECT_EQ(LS::resolve(bytes(tieB), bytes(tieA)), std::nullopt);

    // Records: the newer local edit takes the other Mac's newer record; the
    // newer incoming edit keeps this Mac's.
    auto mine = local;
    mine.moves = LS::MoveRecords{{"a", {"keep", std::nullopt, 10}}};
    auto theirs = older;
    theirs.moves = LS::MoveRecords{{"b", {"keep", std::nullopt, 5}}, {"a", {"hide", std::nullopt, 4}}};
    const auto kept = LS::decode(LS::resolve(bytes(mine), bytes(theirs)).value());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->editedOn, "AAAA");
    EXPECT_EQ(kept->moves, (LS::MoveRecords{{"a", {"keep", std::nullopt, 10}}, {"b", {"keep", std::nullopt, 5}}}));
    EXPECT_EQ(kept->plan, plan({"b", "a"}, {})) << "the other Mac's record arrives, its stale row does not";

    auto newerTheirs = newer;
    newerTheirs.moves = LS::MoveRecords{{"b", {"keep", std::nullopt, 20}}};
    const auto taken = LS::decode(LS::resolve(bytes(mine), bytes(newerTheirs)).value());
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->editedOn, "BBBB");
    EXPECT_EQ(taken->moves->at("a"), (LS::MoveRecord{"keep", std::nullopt, 10}));
    EXPECT_EQ(taken->plan.show, (std::vector<std::string>{"a", "b"})) << "this Mac's record replays on the newer rows";
}

TEST_F(Resolving, UnionKeepsTheFirstAtEqualTimes) {
    const LS::MoveRecords a{{"x", {"keep", std::nullopt, 5}}};
    const LS::MoveRecords b{{"x", {"hide", std::nullopt, 5}}, {"y", {"hide", std::nullopt, 0}}};
    EXPECT_EQ(LS::unionOf(a, b), (LS::MoveRecords{{"x", {"keep", std::nullopt, 5}}, {"y", {"hide", std::nullopt, 0}}}));
    EXPECT_EQ(LS::unionOf(std::nullopt, std::nullopt), LS::MoveRecords{});
}

TEST_F(Resolving, MergingKeepsThisMacsOwnIconsBesideTheirNeighbours) {
    struct Row {
        const char* what;
        IconPlan incoming, local, want;
    } rows[] = {
        {"the incoming side of a shared icon wins", plan({"a"}, {"b"}), plan({"a", "b"}, {}), plan({"a"}, {"b"})},
        {"the incoming order stays", plan({"b", "a"}, {}), plan({"a", "b"}, {}), plan({"b", "a"}, {})},
        {"a local-only icon sits after its neighbour", plan({"c", "a", "b"}, {}), plan({"a", "mine", "b"}, {}),
         plan({"c", "a", "mine", "b"}, {})},
        {"not after a neighbour that left the row", plan({"b"}, {"a"}), plan({"a", "mine"}, {}),
         plan({"mine", "b"}, {"a"})},
        {"a hidden local-only icon stays hidden", plan({"a"}, {}), plan({"a"}, {}, {"secret"}),
         plan({"a"}, {}, {"secret"})},
        {"nothing is duplicated", plan({"a", "mine"}, {}), plan({"mine", "a"}, {}), plan({"a", "mine"}, {})},
    };
    for (const auto& r : rows) EXPECT_EQ(LS::merge(r.incoming, r.local), r.want) << r.what;
    const IconPlan self = plan({"a", "b"}, {"c"}, {"d"});
    EXPECT_EQ(LS::merge(self, self), self);
}

TEST_F(Resolving, OnlyIconsOfAppsThisMacHasSeenStayBesideAnAdoptedLayout) {
    const std::set<std::string> seen{"com.apple.controlcenter", "com.has-hyphen", "app:Notes"};
    struct Row {
        const char* what;
        IconPlan local, want;
    } rows[] = {
        {"an item of an app seen here", plan({"a", "com.apple.controlcenter-Item-0"}, {}),
         plan({"a", "com.apple.controlcenter-Item-0"}, {})},
        {"a bundle id with a hyphen", plan({"a"}, {"com.has-hyphen-Item-2"}), plan({"a"}, {"com.has-hyphen-Item-2"})},
        {"an app known by its name", plan({"a"}, {}, {"app:Notes-Item-0"}), plan({"a"}, {}, {"app:Notes-Item-0"})},
        {"the catch-all", plan({"a", IconPlan::catchAllId}, {}), plan({"a", IconPlan::catchAllId}, {})},
        {"another Mac's app never seen here", plan({"a", "com.foreign-Item-0"}, {"com.apple.controlcenterX-Item-0"}),
         plan({"a"}, {})},
    };
    for (const auto& r : rows) EXPECT_EQ(LS::merge(plan({"a"}, {}), r.local, seen), r.want) << r.what;
    // Nothing recorded yet: every icon of this Mac stays.
    EXPECT_EQ(LS::merge(plan({"a"}, {}), plan({"a", "com.foreign-Item-0"}, {})), plan({"a", "com.foreign-Item-0"}, {}));
}

TEST_F(Resolving, ALayoutWithMoreEntriesThanAnyBarHoldsIsRefused) {
    std::vector<std::string> ids;
    for (int i = 0; i < 500; ++i) ids.push_back("com.example" + std::to_string(i) + "-Item-0");
    const auto local = bytes(layout(plan({"a"}, {}), 10, "AAAA", "Here"));
    EXPECT_TRUE(LS::resolve(local, bytes(layout(plan(ids, {}), 20, "BBBB")))) << "500 entries are taken";
    ids.push_back("com.one-more-Item-0");
    EXPECT_EQ(LS::resolve(local, bytes(layout(plan(ids, {}), 20, "BBBB"))), std::nullopt);
    EXPECT_NE(events().find("the account's layout holds 501 plan entries, over 500; this Mac's copy stays"),
              std::string::npos);

    LS::NamedLayouts named;
    named.layouts["n1"] = LS::NamedLayout{"Desk", 5, layout(plan(ids, {}), 20, "BBBB"), std::nullopt};
    EXPECT_EQ(LS::resolveNamed(std::nullopt, LS::encodeNamed(named).value()), std::nullopt);
}

TEST_F(Resolving, WhatIsAdopted) {
    const auto l = layout(plan({"a"}, {}), 10, "OTHER");
    struct Row {
        const char* what;
        std::optional<LS::AccountLayout> layout;
        std::string device;
        double applied;
        bool want;
    } rows[] = {
        {"a newer edit from another Mac", l, "ME", 5, true},
        {"an edit already taken", l, "ME", 10, false},
        {"this Mac's own edit", l, "OTHER", 0, false},
        {"an unstamped layout", layout(plan({"a"}, {}), 0, "OTHER"), "ME", -1, false},
        {"an empty plan", layout(plan({}, {}), 10, "OTHER"), "ME", 0, false},
        {"nothing published", std::nullopt, "ME", 0, false},
    };
    for (const auto& r : rows) EXPECT_EQ(LS::shouldAdopt(r.layout, r.device, r.applied), r.want) << r.what;
}

TEST_F(Adopting, ANewerLayoutIsAdoptedOnceAndThePersonsPlanBackedUpOnce) {
    orvtest::RunningAppRole app;
    const IconPlan mine = plan({"com.apple.controlcenter", "com.getdropbox.dropbox", "only.here"}, {});
    ASSERT_TRUE(mine.save(false));
    const auto studio = layout(plan({"com.apple.controlcenter"}, {"com.getdropbox.dropbox"}), 1780000000, "STUDIO-ID");
    ASSERT_TRUE(LS::write(studio));

    EXPECT_TRUE(LS::adoptIfNeeded(deskID, "signed in"));
    EXPECT_EQ(IconPlan::load(), plan({"com.apple.controlcenter", "only.here"}, {"com.getdropbox.dropbox"}));
    EXPECT_EQ(IconPlan::decode(file(LS::preSyncBackupPath()).value()), mine);
    EXPECT_EQ(LS::applied(deskID), 1780000000);
    EXPECT_EQ(orv::DisplayProfiles::stored(deskID), IconPlan::load());
    EXPECT_NE(events().find("from Studio, edited "), std::string::npos);
    EXPECT_NE(events().find("; 2 shown / 1 second row / 0 always hidden; signed in"), std::string::npos);
    EXPECT_EQ(backups, 0) << "adopting never publishes back";
    EXPECT_EQ(LS::readShared(), studio);

    EXPECT_FALSE(LS::adoptIfNeeded(deskID, "launch")) << "the same layout again";

    // A later adoption leaves the first backup alone.
    ASSERT_TRUE(LS::write(layout(plan({}, {"com.apple.controlcenter"}), 1780000100, "STUDIO-ID")));
    EXPECT_TRUE(LS::adoptIfNeeded(deskID, "launch"));
    EXPECT_EQ(IconPlan::decode(file(LS::preSyncBackupPath()).value()), mine);

    // A forced adoption ignores the stamp, not an unstamped layout.
    EXPECT_FALSE(LS::adoptIfNeeded(deskID, "again", false));
    ASSERT_TRUE(LS::write(layout(plan({"x"}, {}), 0, "STUDIO-ID")));
    EXPECT_FALSE(LS::adoptIfNeeded(deskID, "forced", true));
}

// The apps this Mac has seen come from its own record of first sightings:
// an adopted layout keeps this Mac's icons of those apps and drops the rest;
// with no record, or a damaged one, every icon of this Mac stays.
TEST_F(Adopting, TheAppsThisMacHasSeenAreReadFromItsRecord) {
    orvtest::RunningAppRole app;
    const IconPlan mine = plan({"a", "com.apple.controlcenter-Item-0", "com.foreign-Item-0"}, {});
    orv::SeenBar seen;
    seen.firstSeen = {{"com.apple.controlcenter", 100}, {"a", 100}};
    seen.adopted = true;
    struct Row {
        const char* what;
        std::optional<std::string> record;
        IconPlan want;
    } rows[] = {
        {"no record yet", std::nullopt, plan({"a", "com.apple.controlcenter-Item-0", "com.foreign-Item-0"}, {"b"})},
        {"a record of the apps seen", orv::NewItems::encode(seen), plan({"a", "com.apple.controlcenter-Item-0"}, {"b"})},
        {"a damaged record", std::string("{\"firstSeen\":"),
         plan({"a", "com.apple.controlcenter-Item-0", "com.foreign-Item-0"}, {"b"})},
    };
    double at = 1780000000;
    for (const auto& r : rows) {
        (void)platform::fs::removeFile(orv::NewItems::path());
        if (r.record) {
            ASSERT_TRUE(platform::fs::writeAtomic(orv::NewItems::path(), *r.record).ok) << r.what;
        }
        ASSERT_TRUE(mine.save(false)) << r.what;
        ASSERT_TRUE(LS::write(layout(plan({"a"}, {"b"}), at += 10, "STUDIO-ID"))) << r.what;
        EXPECT_TRUE(LS::adoptIfNeeded(deskID, "launch")) << r.what;
        EXPECT_EQ(IconPlan::load(), r.want) << r.what;
    }
}

TEST_F(Adopting, AMatchingPlanOnlyStampsAndNamesTheOrder) {
    orvtest::RunningAppRole app;
    const IconPlan same = plan({"a"}, {"b"});
    ASSERT_TRUE(same.save(false));
    auto studio = layout(same, 50, "STUDIO-ID");
    ASSERT_TRUE(LS::write(studio));
    EXPECT_FALSE(LS::adoptIfNeeded(deskID, "launch"));
    EXPECT_EQ(LS::applied(deskID), 50);
    EXPECT_EQ(events().find("order only"), std::string::npos);
    EXPECT_FALSE(platform::fs::exists(LS::preSyncBackupPath()));

    studio.editedAt = 60;
    studio.mainOrder = std::vector<std::string>{"a", "c"};
    ASSERT_TRUE(LS::write(studio));
    EXPECT_FALSE(LS::adoptIfNeeded(deskID, "launch"));
    EXPECT_EQ(LS::applied(deskID), 60);
    EXPECT_NE(events().find("order only, from Studio; launch"), std::string::npos);
}

TEST_F(Adopting, APlanThatDoesNotPersistIsNotStamped) {
    orvtest::RunningAppRole app;
    ASSERT_TRUE(LS::write(layout(plan({"a"}, {}), 50, "STUDIO-ID")));
    // Another writer replaces the plan right after each save.
    const auto writtenWas = IconPlan::onWritten;
    IconPlan::onWritten = [] { ASSERT_TRUE(orv::StoredFile::save(IconPlan::path(), plan({"other"}, {}).encode().value())); };
    const bool adopted = LS::adoptIfNeeded(deskID, "launch");
    IconPlan::onWritten = writtenWas;
    EXPECT_FALSE(adopted);
    EXPECT_NE(events().find("the plan did not persist; will retry on the next pull"), std::string::npos);
    EXPECT_EQ(LS::applied(deskID), 0);
}

TEST_F(Adopting, NothingIsAdoptedWhileAPersonaArrangesOrSyncIsOff) {
    orvtest::RunningAppRole app;
    ASSERT_TRUE(LS::write(layout(plan({"a"}, {}), 50, "STUDIO-ID")));
    defaults().set(LS::enabledKey, false);
    EXPECT_FALSE(LS::adoptIfNeeded(deskID, "launch"));
    defaults().set(LS::enabledKey, std::string("yes")); // not a Boolean: on
    defaults().set(orv::Personas::choiceKey, std::string("glance"));
    EXPECT_FALSE(LS::adoptIfNeeded(deskID, "launch"));
    defaults().remove(orv::Personas::choiceKey);
    EXPECT_FALSE(LS::adoptIfNeeded("", "launch"));
    EXPECT_TRUE(LS::adoptIfNeeded(deskID, "launch"));
}

TEST_F(Adopting, AFollowedLayoutDeletedElsewhereSendsThisMacBackToTheSharedOne) {
    orvtest::RunningAppRole app;
    orv::DisplayProfiles::rememberLiveConfigID(deskID);
    ASSERT_TRUE(plan({"a"}, {}).save(false));
    ASSERT_TRUE(LS::write(layout(plan({"b"}, {"a"}), 50, "STUDIO-ID")));
    ASSERT_TRUE(LS::writeNamed(LS::NamedLayouts{
        {{"n1", LS::NamedLayout{"Desk", 1, layout(plan({"a"}, {}), 10, "STUDIO-ID"), 40.0}}}}));
    defaults().set(orv::Personas::layoutProfileKey, std::string("n1"));
    LS::afterPull("pulled from the account");
    EXPECT_FALSE(defaults().get(orv::Personas::layoutProfileKey));
    EXPECT_TRUE(LS::forceOrderOnce());
    EXPECT_NE(events().find("this Mac's layout was deleted elsewhere; following the shared layout"),
              std::string::npos);
    EXPECT_NE(events().find("its layout was deleted on another Mac"), std::string::npos);
    EXPECT_EQ(IconPlan::load(), plan({"b"}, {"a"}));
}

} // namespace
