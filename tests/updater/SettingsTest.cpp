// The updater's switches and predicates, the store the switches live in,
// the install-location rule and the trace log.
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/support/TestEnv.hpp"
#include "tests/updater/UpdaterTestSupport.hpp"

namespace {

namespace qv = orv::QVUpdate;
using updatertest::UpdaterTest;

using SwitchTest = UpdaterTest;

TEST_F(SwitchTest, FreshStoreReadsTheDefaultsAndWritesLandUnderTheirKeys) {
    EXPECT_TRUE(qv::autoCheck());
    EXPECT_TRUE(qv::autoDownload());
    EXPECT_TRUE(qv::autoInstall());
    EXPECT_FALSE(qv::silentWhenActive());
    EXPECT_TRUE(qv::fullyAutomatic());
    EXPECT_FALSE(qv::installsWithoutAsking());

    qv::setAutoDownload(false);
    EXPECT_EQ(qv::defaults().getBool(qv::kAutoDownload), false);
    EXPECT_FALSE(qv::fullyAutomatic());
    EXPECT_TRUE(qv::autoCheck());
    EXPECT_TRUE(qv::autoInstall());

    qv::setSilentWhenActive(true);
    EXPECT_TRUE(qv::installsWithoutAsking()); // automatic install absent reads as on
    qv::setAutoInstall(false);
    EXPECT_FALSE(qv::installsWithoutAsking());

    EXPECT_FALSE(qv::lastCheckDate());
    qv::defaults().set(qv::kLastCheck, platform::Value(0.0));
    EXPECT_FALSE(qv::lastCheckDate());
    qv::defaults().set(qv::kLastCheck, platform::Value(1'780'000'000.0));
    EXPECT_EQ(qv::lastCheckDate(), 1'780'000'000.0);
}

TEST_F(SwitchTest, PredicatesFollowTheirTruthTable) {
    struct Row {
        bool interactive, silent, autoInstall, asks, announces, gate;
    };
    const Row rows[] = {
        {0, 0, 0, 0, 1, 1}, {0, 0, 1, 0, 1, 1}, {0, 1, 0, 0, 1, 1}, {0, 1, 1, 0, 0, 1},
        {1, 0, 0, 1, 1, 0}, {1, 0, 1, 1, 1, 0}, {1, 1, 0, 1, 1, 0}, {1, 1, 1, 0, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.interactive << r.silent << r.autoInstall);
        EXPECT_EQ(qv::asksBeforeInstall(r.interactive, r.silent, r.autoInstall), r.asks);
        EXPECT_EQ(qv::relaunchesInFront(r.interactive, r.silent, r.autoInstall), r.asks);
        EXPECT_EQ(qv::announcesHeldUpdate(r.silent, r.autoInstall), r.announces);
        EXPECT_EQ(qv::liveWorkGateApplies(r.interactive, r.silent, r.autoInstall), r.gate);
    }
}

TEST_F(SwitchTest, FullyAutomaticWritesThreeKeysAndReportsThreeChanges) {
    orvtest::VirtualTime virtualTime;
    int reports = 0;
    qv::onPolicyChanged = [&] { ++reports; };
    qv::setFullyAutomatic(false);
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(reports, 3);
    for (const char* key : {qv::kAutoCheck, qv::kAutoDownload, qv::kAutoInstall})
        EXPECT_EQ(qv::defaults().getBool(key), false) << key;
    qv::setFullyAutomatic(true);
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(reports, 6);
    EXPECT_TRUE(qv::fullyAutomatic());
}

TEST_F(SwitchTest, TheCaptureSuiteTakesTheWritesAndAnEmptyNameDoesNot) {
    {
        orvtest::ScopedEnv suite("QUELMAR_CAPTURE_DEFAULTS_SUITE", "com.example.capture");
        qv::testing::reset();
        qv::setAutoCheck(false);
        EXPECT_EQ(platform::Defaults::suite("com.example.capture")->getBool(qv::kAutoCheck), false);
        EXPECT_FALSE(platform::Defaults::standard().getBool(qv::kAutoCheck));
    }
    orvtest::ScopedEnv empty("QUELMAR_CAPTURE_DEFAULTS_SUITE", "");
    qv::testing::reset();
    qv::setAutoInstall(false);
    EXPECT_EQ(platform::Defaults::standard().getBool(qv::kAutoInstall), false);
}

TEST_F(SwitchTest, LiveWorkIsDeclaredByTheHookOrTheFlagForGood) {
    EXPECT_FALSE(qv::liveWorkDeclared());
    EXPECT_FALSE(qv::mustNotInstallNow());
    qv::setHoldsNoLiveWork(false);
    EXPECT_TRUE(qv::liveWorkDeclared());
    qv::setMustNotInstallNow([] { return true; });
    EXPECT_TRUE(qv::mustNotInstallNow());
    qv::appKey = "orvelline";
    EXPECT_EQ(qv::backgroundCheckNotification(), "qvupdate.orvelline.checkForUpdates");
}

using LocationTest = UpdaterTest;

TEST_F(LocationTest, TheLocationTablePasses) { EXPECT_EQ(qv::locationSelftest(), std::vector<std::string>{}); }

TEST_F(LocationTest, LinksInTheParentAreResolvedAndTheBuildFolderDoesNotQualify) {
    const std::string home = platform::fs::home();
    ASSERT_TRUE(platform::fs::makeDirs(home + "/Applications/Tools", 0700));
    ASSERT_EQ(::symlink((home + "/Applications/Tools").c_str(), (home + "/Shortcut").c_str()), 0);
    EXPECT_TRUE(qv::installsInPlace(home + "/Shortcut/Example.app", home));
    EXPECT_TRUE(qv::installsInPlace("~/Applications/Orvelline.app"));
    EXPECT_TRUE(qv::installsInPlace(home + "/Applications/Orvelline.app"));
    EXPECT_FALSE(qv::installsInPlace(updatertest::builtBundle()));
    // A link in the home's place reaches the same folder.
    ASSERT_EQ(::symlink(home.c_str(), (home + "/../home-link").c_str()), 0);
    EXPECT_TRUE(qv::installsInPlace(home + "/Applications/Orvelline.app", home + "/../home-link"));
}

using TraceTest = UpdaterTest;

TEST_F(TraceTest, LinesFromTwoThreadsArriveWholeAndInOrder) {
    std::thread([] { qv::trace("first line"); }).join();
    std::thread([] { qv::trace("second line"); }).join();
    qv::testing::flushTrace();
    const std::string path = qv::logPath();
    EXPECT_EQ(path.rfind(platform::fs::home() + "/Library/Logs/", 0), 0u) << path;
    auto text = platform::fs::readFile(path);
    ASSERT_TRUE(text);
    const size_t a = text->find(" app: first line\n"), b = text->find(" app: second line\n");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 2);
    // "yyyy-MM-dd HH:mm:ss app: ..."
    EXPECT_EQ(text->find(" app: first line"), 19u);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(TraceTest, ADeletedLogFolderIsMadeAgainAndTheLogStaysUnderItsLimit) {
    qv::trace("one");
    qv::testing::flushTrace();
    const std::string path = qv::logPath();
    ASSERT_TRUE(platform::fs::removeTree(platform::fs::dirName(path)));
    qv::trace("two");
    qv::testing::flushTrace();
    auto text = platform::fs::readFile(path);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(" app: two\n"), std::string::npos);

    // Over a megabyte: the older half goes at a line boundary.
    std::string big;
    for (int i = 0; big.size() <= (size_t(1) << 20); ++i) big += "2026-01-01 00:00:00 shim: line " + std::to_string(i) + "\n";
    ASSERT_TRUE(platform::fs::writeAtomic(path, big, 0644));
    qv::trace("after the limit");
    qv::testing::flushTrace();
    text = platform::fs::readFile(path);
    ASSERT_TRUE(text);
    EXPECT_LT(text->size(), big.size() / 2 + 100);
    EXPECT_EQ(text->rfind("2026-01-01 00:00:00 shim: line ", 0), 0u); // starts with a whole line
    EXPECT_NE(text->find(" app: after the limit\n"), std::string::npos);
}

} // namespace
