// Per-setup plans: the stored copies, the transition rule, the settings
// window's rows, and the archive of setups that held a virtual display.
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/profiles/SetupPlans.hpp"
#include "platform/defaults/Defaults.hpp"
#include "tests/profiles/ProfileTestSupport.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/support/RunningAppRole.hpp"
#include "tests/support/WriteBehindGate.hpp"

using namespace orv;
namespace dp = orv::DisplayProfiles;

namespace {

using SetupPlans = orvtest::ProfileTest;

TEST_F(SetupPlans, TheTransitionRule) {
    using T = dp::Transition;
    struct Row {
        const char *from, *to;
        bool stored;
        T want;
    } rows[] = {
        {laptopID, laptopID, true, T::none()},
        {"", "", false, T::none()},
        {laptopID, deskID, true, T::swap(laptopID, deskID)},
        {laptopID, deskID, false, T::seed(laptopID, deskID)},
        {"", deskID, true, T::adopt(deskID)},
        {"", deskID, false, T::adopt(deskID)},
    };
    for (const auto& r : rows)
        EXPECT_EQ(dp::transition(r.from, r.to, r.stored), r.want) << r.from << " -> " << r.to << " " << r.stored;
    EXPECT_NE(T::swap(laptopID, deskID), T::swap(deskID, laptopID));
    EXPECT_NE(T::swap(laptopID, deskID), T::seed(laptopID, deskID));
}

TEST_F(SetupPlans, AStashReadsBackAsItsCanonicalBytes) {
    auto a = plan({"x-Item-0"}, {"y-Item-0"});
    a.source = "selftest-A";
    auto b = plan({"y-Item-0"}, {"x-Item-0"});
    dp::stash(a, laptopID);
    dp::stash(b, deskID);
    platform::fs::WriteBehind::drain(); // a save on the main thread lands behind
    EXPECT_EQ(*platform::fs::readFile(dp::profilePath(laptopID)),
              R"({"alwaysHide":[],"hide":["y-Item-0"],"importedAt":"","show":["x-Item-0"],"source":"selftest-A"})");
    EXPECT_EQ(dp::stored(laptopID), a);
    EXPECT_EQ(dp::stored(deskID), b);
    EXPECT_NE(*platform::fs::readFile(dp::profilePath(laptopID)), *platform::fs::readFile(dp::profilePath(deskID)));
    EXPECT_TRUE(dp::hasStored(laptopID));
    EXPECT_FALSE(dp::stored("a9807aedcb0f16ea")) << "nothing stored is never a made-up plan";
    EXPECT_FALSE(dp::hasStored("a9807aedcb0f16ea"));
}

TEST_F(SetupPlans, IdsThatAreNotGeneratedNeverBecomeFiles) {
    for (const char* id : {"", "../icon-plan", "C56B841824FB0660", "selftest-cfg1", "a/b"}) {
        EXPECT_EQ(dp::profilePath(id), "") << id;
        dp::stash(plan({"x"}, {}), id);
        EXPECT_FALSE(dp::stored(id)) << id;
    }
    for (const auto& n : platform::fs::listNames(dp::folder())) EXPECT_NE(n.rfind("icon-plan", 0), 0u) << n;
    dp::allowScratchIDsForTests(true);
    dp::stash(plan({"x"}, {}), "selftest-cfg1");
    EXPECT_TRUE(dp::stored("selftest-cfg1")) << "the self tests' scratch ids behind the allowance";
}

TEST_F(SetupPlans, ADamagedCopyIsKeptAsideBeforeAStashReplacesIt) {
    ASSERT_TRUE(platform::fs::writeOwnFile(dp::profilePath(laptopID), "{not json"));
    EXPECT_FALSE(dp::stored(laptopID));
    EXPECT_TRUE(dp::hasStored(laptopID)) << "a reader leaves it where it is";
    dp::stash(plan({"x"}, {}), laptopID);
    EXPECT_EQ(dp::stored(laptopID), plan({"x"}, {}));
    std::string asidePrefix = "icon-plan-";
    asidePrefix.append(laptopID).append(".json.damaged-");
    int aside = 0;
    for (const auto& n : platform::fs::listNames(dp::folder()))
        if (n.rfind(asidePrefix, 0) == 0) ++aside;
    EXPECT_EQ(aside, 1);
    // Listed as the settings rows list it, with the stash still behind.
    EXPECT_EQ(dp::storedIDs(StoredFile::namesIn(dp::folder())), std::vector<std::string>{laptopID})
        << "the kept copy is no stored setup";
}

TEST_F(SetupPlans, SummaryWording) {
    dp::Summary named{laptopID, "Built-in Retina Display", true, 3, 4};
    EXPECT_EQ(named.title(), "Built-in Retina Display");
    EXPECT_EQ(named.detail(), "3 kept in the bar, 4 hidden");
    dp::Summary away{"a9807aedcb0f16ea", std::nullopt, false, 1, 2};
    EXPECT_EQ(away.title(), "An arrangement from a setup not connected right now");
    EXPECT_EQ(away.detail(), "1 kept in the bar, 2 hidden  \u00b7  a9807aed");
    away.isActive = true;
    EXPECT_EQ(away.title(), "The setup you are using now");
}

// A setup's name reads back at once; the disk has it after the write-behind queue.
TEST_F(SetupPlans, ALearntNameReadsBackAtOnceAndLandsBehind) {
    {
        orvtest::WriteBehindGate gate;
        dp::rememberLabel("DELL U2723QE", deskID);
        EXPECT_EQ(dp::labelIndex().count(deskID) ? dp::labelIndex().at(deskID) : "", "DELL U2723QE");
        EXPECT_FALSE(platform::fs::readFile(dp::labelIndexPath())) << "the caller did not wait for the disk";
        gate.releaseAndDrain();
    }
    const auto onDisk = platform::fs::readFile(dp::labelIndexPath());
    ASSERT_TRUE(onDisk);
    EXPECT_NE(onDisk->find("DELL U2723QE"), std::string::npos);
}

TEST_F(SetupPlans, SummariesPutTheActiveSetupFirstEvenWithNothingStashed) {
    dp::rememberLabel("DELL U2723QE", deskID);
    dp::rememberLabel("Built-in Retina Display", laptopID);
    dp::stash(plan({"a", "b"}, {"c"}, {"d"}), deskID);
    dp::stash(plan({"a"}, {}), laptopID);
    dp::stash(plan({}, {"z"}), "0123456789abcdef");
    ASSERT_TRUE(plan({"live1", "live2", "live3"}, {}).save(false));
    const std::string active = "fedcba9876543210";
    const auto rows = dp::summaries(active);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (dp::Summary{active, std::nullopt, true, 3, 0})) << "the live plan counts for the active setup";
    EXPECT_EQ(rows[1].id, "0123456789abcdef") << "unlabelled: by id, which sorts before the labels";
    EXPECT_EQ(rows[2], (dp::Summary{laptopID, "Built-in Retina Display", false, 1, 0}));
    EXPECT_EQ(rows[3], (dp::Summary{deskID, "DELL U2723QE", false, 2, 2}));
    EXPECT_EQ(dp::summaries("").size(), 3u);
}

TEST_F(SetupPlans, TheArchiveMovesOnlyDeadVirtualSetupsAndOnlyInTheRunningApp) {
    const std::string dead = "0123456789abcdef", unknown = "1111111111111111";
    dp::rememberLabel("Built-in Retina Display + DELL U2723QE + Ombrel Virtual Display", dead);
    dp::rememberLabel("Built-in Retina Display + DELL U2723QE + Unknown Display", unknown);
    dp::rememberLabel("Built-in Retina Display + Ombrel Teleport (1)", dp::currentID());
    for (const std::string& id : {dead, unknown, dp::currentID()})
        for (const char* kind : {"icon-plan-", "arrangement-", "readouts-", "seats-"})
            ASSERT_TRUE(platform::fs::writeOwnFile(support(kind + id + ".json"), "{}"));

    EXPECT_EQ(dp::archiveDeadVirtualSetups(), 0) << "a command-line process archives nothing";
    EXPECT_TRUE(exists("icon-plan-" + dead + ".json"));
    EXPECT_FALSE(platform::Defaults::standard().getBool(dp::archivedVirtualKey));

    orvtest::RunningAppRole app;
    EXPECT_EQ(dp::archiveDeadVirtualSetups(), 1);
    for (const char* kind : {"icon-plan-", "arrangement-", "readouts-", "seats-"}) {
        EXPECT_FALSE(exists(kind + dead + ".json")) << kind;
        EXPECT_TRUE(platform::fs::exists(dp::virtualArchiveDir() + "/" + kind + dead + ".json")) << kind;
        EXPECT_TRUE(exists(kind + unknown + ".json")) << "an unknown display is never archived";
        EXPECT_TRUE(exists(kind + dp::currentID() + ".json")) << "the setup in use is protected";
    }
    EXPECT_EQ(platform::Defaults::standard().getBool(dp::archivedVirtualKey), true);
    EXPECT_EQ(dp::labelIndex().count(dead), 1u) << "labels stay";
    EXPECT_NE(eventLogText().find("1 display setup(s) that included a Ombrel virtual display moved to "
                                  "_archive-virtual-setups"),
              std::string::npos);
    EXPECT_EQ(dp::archiveDeadVirtualSetups(), 0) << "nothing more to move for the same ids";
    platform::Defaults::standard().remove(dp::archivedVirtualKey);
}

// An archive folder that is a link is refused: nothing is moved into the
// link's target, and the person's files of the same names there stay.
TEST_F(SetupPlans, AnArchiveThatIsALinkIsRefused) {
    const std::string dead = "0123456789abcdef";
    dp::rememberLabel("Built-in Retina Display + Ombrel Virtual Display", dead);
    const std::string outside = platform::fs::home() + "/outside";
    ASSERT_TRUE(platform::fs::makeDirs(outside));
    for (const char* kind : {"icon-plan-", "arrangement-", "readouts-", "seats-"}) {
        ASSERT_TRUE(platform::fs::writeOwnFile(support(kind + dead + ".json"), "{}"));
        ASSERT_TRUE(platform::fs::writeAtomic(outside + "/" + kind + dead + ".json", "mine").ok);
    }
    ASSERT_EQ(::symlink(outside.c_str(), dp::virtualArchiveDir().c_str()), 0);
    orvtest::RunningAppRole app;
    EXPECT_EQ(dp::archiveDeadVirtualSetups(), 0);
    for (const char* kind : {"icon-plan-", "arrangement-", "readouts-", "seats-"}) {
        EXPECT_EQ(platform::fs::readFile(outside + "/" + kind + dead + ".json"), "mine") << kind;
        EXPECT_TRUE(exists(kind + dead + ".json")) << kind;
    }
    EXPECT_NE(eventLogText().find("NOT ARCHIVED: The folder " + dp::virtualArchiveDir() + " is a symbolic link"),
              std::string::npos)
        << eventLogText();
    platform::Defaults::standard().remove(dp::archivedVirtualKey);
}

} // namespace
