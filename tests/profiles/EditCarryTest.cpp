// Carrying a person's edit to the other display setups: the moves, applying
// them, the one-time backup, and the carry's gate, lock-free skips and log.
#include <unistd.h>

#include "Orvelline/profiles/Personas.hpp"
#include "Orvelline/profiles/SetupPlans.hpp"
#include "tests/profiles/ProfileTestSupport.hpp"
#include "tests/support/RunningAppRole.hpp"
#include "tests/support/WriteBehindGate.hpp"

using namespace orv;
namespace dp = orv::DisplayProfiles;
using dp::Move;

namespace {

class EditCarry : public orvtest::ProfileTest {
protected:
    const IconPlan deskBefore = plan({"chatgpt", "clock", "wifi"}, {"cleanshot"});
    const IconPlan deskAfter = plan({"clock", "wifi"}, {"cleanshot", "chatgpt"});
    const IconPlan laptop = plan({"chatgpt", "wifi"}, {"clock", "cleanshot"}, {"onedrive"});
    static constexpr const char* dead = "0123456789abcdef";
};

TEST_F(EditCarry, TheMovesOfAnEdit) {
    using V = std::vector<Move>;
    struct Row {
        const char* what;
        IconPlan old, now;
        V want;
    } rows[] = {
        {"one icon to Row 1", deskBefore, deskAfter, V{{"chatgpt", PlanSide::hide, "cleanshot"}}},
        {"nothing moved", deskAfter, deskAfter, V{}},
        {"newly named, first in its row", deskAfter, plan({"clock", "wifi"}, {"cleanshot", "chatgpt"}, {"zoom"}),
         V{{"zoom", PlanSide::alwaysHide, std::nullopt}}},
        {"dropped entries are no move", deskBefore, plan({"clock"}, {"cleanshot"}), V{}},
        {"reordering within a row is no move", deskBefore, plan({"wifi", "clock", "chatgpt"}, {"cleanshot"}), V{}},
        {"listed twice: the later side counts", plan({"a"}, {"a"}), plan({}, {"a"}), V{}},
        {"two moves in row order", plan({"a", "b"}, {}), plan({}, {"b"}, {"a"}),
         V{{"b", PlanSide::hide, std::nullopt}, {"a", PlanSide::alwaysHide, std::nullopt}}},
    };
    for (const auto& r : rows) EXPECT_EQ(dp::personMoves(r.old, r.now), r.want) << r.what;
}

TEST_F(EditCarry, ApplyingMovesKeepsEveryOtherChoice) {
    struct Row {
        const char* what;
        std::vector<Move> moves;
        IconPlan want;
    } rows[] = {
        {"after the same neighbour", {{"chatgpt", PlanSide::hide, "cleanshot"}},
         plan({"wifi"}, {"clock", "cleanshot", "chatgpt"}, {"onedrive"})},
        {"first when no neighbour", {{"zoom", PlanSide::alwaysHide, std::nullopt}},
         plan({"chatgpt", "wifi"}, {"clock", "cleanshot"}, {"zoom", "onedrive"})},
        {"first when the neighbour is not in the row", {{"wifi", PlanSide::hide, "nowhere"}},
         plan({"chatgpt"}, {"wifi", "clock", "cleanshot"}, {"onedrive"})},
        {"unplaced: only removed", {{"clock", PlanSide::unknown, std::nullopt}},
         plan({"chatgpt", "wifi"}, {"cleanshot"}, {"onedrive"})},
        {"no moves", {}, laptop},
    };
    for (const auto& r : rows) EXPECT_EQ(dp::applying(r.moves, laptop), r.want) << r.what;
    IconPlan twice = plan({"a", "b", "a"}, {"a"});
    twice.source = "kept";
    const auto once = dp::applying({{"a", PlanSide::hide, std::nullopt}}, twice);
    EXPECT_EQ(once.show, std::vector<std::string>{"b"});
    EXPECT_EQ(once.hide, std::vector<std::string>{"a"});
    EXPECT_EQ(once.source, "kept");
}

TEST_F(EditCarry, TheRunningAppCarriesToEveryOtherLiveSetupAfterOneBackup) {
    orvtest::RunningAppRole app;
    ASSERT_TRUE(deskBefore.save(false));
    dp::rememberLiveConfigID(deskID);
    dp::stash(deskBefore, deskID);
    dp::stash(laptop, laptopID);
    dp::stash(laptop, dead);
    dp::rememberLabel("Built-in Retina Display + Ombrel Virtual Display", dead);
    const std::string same = "1111111111111111";
    dp::stash(deskAfter, same); // already as edited: nothing to rewrite
    // The laptop was arranged by a persona; the dead setup was not.
    Personas::Stamp stamp;
    stamp.persona = "glance";
    stamp.personaName = "Glance";
    stamp.version = 1;
    ASSERT_TRUE(Personas::save(stamp, laptopID));

    platform::fs::WriteBehind::drain(); // a save on the main thread lands behind
    const std::string laptopOnDisk = *platform::fs::readFile(dp::profilePath(laptopID));
    {
        // The carry runs on the main thread: its files are the writer's.
        orvtest::WriteBehindGate gate;
        dp::carryPersonEdit(deskBefore, deskAfter);
        EXPECT_EQ(*platform::fs::readFile(dp::profilePath(laptopID)), laptopOnDisk) << "written on the caller's thread";
        EXPECT_EQ(dp::stored(laptopID), plan({"wifi"}, {"clock", "cleanshot", "chatgpt"}, {"onedrive"}))
            << "read back from what waits";
    }

    EXPECT_EQ(dp::stored(deskID), deskAfter) << "the owner's copy matches the live plan";
    EXPECT_EQ(dp::stored(laptopID), plan({"wifi"}, {"clock", "cleanshot", "chatgpt"}, {"onedrive"}));
    EXPECT_EQ(dp::stored(dead), laptop) << "a dead virtual setup is left alone";
    EXPECT_EQ(dp::lastCarryUpdated(), 1);
    ASSERT_TRUE(Personas::stamp(laptopID));
    EXPECT_EQ(Personas::stamp(laptopID)->handEdited, true) << "the persona learns the person edited that setup";
    EXPECT_FALSE(Personas::stamp(dead)) << "no persona record is made where none was";
    EXPECT_NE(eventLogText().find("1 icon(s) you moved now sit in the same row on every display setup (1 other "
                                  "setup(s) updated): chatgpt -> Row 1"),
              std::string::npos);
    // The backup holds the files as they were before the first carry.
    const std::string backup = dp::beforeCarryDir();
    EXPECT_EQ(*platform::fs::readFile(backup + "/icon-plan-" + laptopID + ".json"), *dp::canonicalBytes(laptop));
    EXPECT_TRUE(platform::fs::exists(backup + "/icon-plan.json"));
    EXPECT_FALSE(platform::fs::exists(backup + ".partial"));

    // A later carry leaves the backup as it was.
    const IconPlan again = plan({"clock"}, {"cleanshot", "chatgpt", "wifi"});
    dp::carryPersonEdit(deskAfter, again);
    EXPECT_EQ(*platform::fs::readFile(backup + "/icon-plan-" + laptopID + ".json"), *dp::canonicalBytes(laptop));
    EXPECT_EQ(dp::stored(laptopID)->hide, (std::vector<std::string>{"clock", "cleanshot", "chatgpt", "wifi"}));
}

TEST_F(EditCarry, TheBackupMadeAheadAsTheAppStartsKeepsTheFirstCarryOffTheDisk) {
    orvtest::RunningAppRole app;
    // A first launch, no plan yet: no backup that would stand empty for good.
    dp::backUpAhead();
    platform::fs::WriteBehind::drain();
    EXPECT_FALSE(platform::fs::exists(dp::beforeCarryDir()));

    dp::rememberLiveConfigID(deskID);
    dp::stash(deskBefore, deskID);
    dp::stash(laptop, laptopID);
    platform::fs::WriteBehind::drain();
    const std::string laptopBefore = *platform::fs::readFile(dp::profilePath(laptopID));
    {
        // The queue held shut: the backup and the carry both wait on it, the
        // carry's caller touching nothing on the disk, and land in that order.
        orvtest::WriteBehindGate gate;
        dp::backUpAhead();
        dp::carryPersonEdit(deskBefore, deskAfter);
        EXPECT_FALSE(platform::fs::exists(dp::beforeCarryDir())) << "made on the caller's thread";
        EXPECT_FALSE(platform::fs::exists(dp::beforeCarryDir() + ".partial")) << "begun on the caller's thread";
        EXPECT_EQ(*platform::fs::readFile(dp::profilePath(laptopID)), laptopBefore);
        EXPECT_EQ(dp::stored(laptopID), plan({"wifi"}, {"clock", "cleanshot", "chatgpt"}, {"onedrive"}));
    }
    EXPECT_EQ(*platform::fs::readFile(dp::beforeCarryDir() + "/icon-plan-" + laptopID + ".json"), laptopBefore)
        << "the backup holds the setups as they were before the carry";
    EXPECT_EQ(dp::stored(laptopID), plan({"wifi"}, {"clock", "cleanshot", "chatgpt"}, {"onedrive"}));
    EXPECT_EQ(dp::lastCarryUpdated(), 1);
}

TEST_F(EditCarry, NothingIsCarriedOutsideTheRunningAppOrOnATestPathOrWithoutMoves) {
    dp::stash(laptop, laptopID);
    platform::fs::WriteBehind::drain(); // a save on the main thread lands behind
    const std::string before = *platform::fs::readFile(dp::profilePath(laptopID));
    struct Row {
        const char* what;
        bool gate, testPath;
        IconPlan old, now;
    } rows[] = {
        {"gate shut", false, false, deskBefore, deskAfter},
        {"test path", true, true, deskBefore, deskAfter},
        {"no moves", true, false, deskAfter, deskAfter},
    };
    for (const auto& r : rows) {
        AccountGate::isOpen = r.gate;
        if (r.testPath) IconPlan::pathOverride = support("elsewhere.json");
        dp::carryPersonEdit(r.old, r.now);
        IconPlan::pathOverride.reset();
        EXPECT_EQ(*platform::fs::readFile(dp::profilePath(laptopID)), before) << r.what;
        EXPECT_FALSE(platform::fs::exists(dp::beforeCarryDir())) << r.what;
    }
}

TEST_F(EditCarry, AFailedBackupCarriesNothing) {
    orvtest::RunningAppRole app;
    dp::stash(laptop, laptopID);
    dp::setLastCarryUpdated(7);
    // A plan file the backup cannot copy: a link is never read through.
    ASSERT_EQ(::symlink(dp::profilePath(laptopID).c_str(), dp::profilePath(deskID).c_str()), 0);
    dp::carryPersonEdit(deskBefore, deskAfter);
    EXPECT_EQ(dp::stored(laptopID), laptop);
    EXPECT_EQ(dp::lastCarryUpdated(), 7);
    EXPECT_FALSE(platform::fs::exists(dp::beforeCarryDir()));
    EXPECT_FALSE(platform::fs::exists(dp::beforeCarryDir() + ".partial"));
    const std::string log = eventLogText();
    EXPECT_NE(log.find("NOT CARRIED: the one-time backup of every display setup failed ("), std::string::npos) << log;
}

} // namespace
