#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Orvelline/foundation/HangRecovery.hpp"
#include "Orvelline/foundation/StallWatch.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/process/ToolTable.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/foundation/WatchdogRig.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
namespace fs = platform::fs;

namespace {

struct HangRecoveryTest : ::testing::Test {
    orvtest::VirtualTime vt; // wall time 1,780,000,000
    orvtest::RecordingLauncher launcher;
    std::string dir = fs::tempDir() + "hang";
    std::string ledger = dir + "/.hang-relaunches";
    std::string bundle = "/Applications/Orvelline.app";
    std::vector<std::string> log;

    void relaunch(const std::string& b) {
        HangRecovery::relaunch(ledger, b, [this](const std::string& line) { log.push_back(line); });
    }
    void writeLedger(const std::vector<int64_t>& entries) {
        std::string text;
        for (size_t i = 0; i < entries.size(); ++i) text += (i ? "\n" : "") + std::to_string(entries[i]);
        ASSERT_TRUE(fs::writeAtomic(ledger, text));
    }
    int64_t now() const { return static_cast<int64_t>(platform::Clock::wall()); }
};

} // namespace

TEST(HangRecoveryBudget, CountsOnlyTheLastHour) {
    const double now = 1'800'000'000;
    struct Case {
        std::vector<double> previous;
        bool allowed;
    } cases[] = {
        {{}, true},
        {{now - 600}, true},
        {{now - 900, now - 60}, false},
        {{now - 7200, now - 3700}, true},
        {{now - 3600, now - 10}, true},   // exactly an hour old no longer counts
        {{now - 3599, now - 10}, false},
        {{now, now - 1}, false},          // an entry made this very second counts
        {{now + 50, now + 60}, true},     // the clock was set back
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HangRecovery::allowed(c.previous, now, 2), c.allowed);
    }
    EXPECT_TRUE(HangRecovery::allowed({now - 1, now - 2}, now, 3));
}

TEST_F(HangRecoveryTest, ReadsTheLedgerLeniently) {
    ASSERT_TRUE(fs::writeAtomic(ledger, "1700000000\n\nnot a time\n 5\n6 \n1e3\n+7\nnan\n1.5e300\n12.9"));
    EXPECT_EQ(HangRecovery::readLedger(ledger), (std::vector<double>{1700000000, 1000, 7, 12.9}));
    EXPECT_TRUE(HangRecovery::readLedger(dir + "/missing").empty());
}

TEST_F(HangRecoveryTest, RelaunchesKeepsTenEntriesAndEndsTheProcess) {
    std::vector<int64_t> old;
    for (int i = 12; i >= 1; --i) old.push_back(now() - 7200 * i); // none within the hour
    writeLedger(old);
    relaunch(bundle);

    std::string expected;
    for (size_t i = 3; i < old.size(); ++i) expected += std::to_string(old[i]) + "\n";
    expected += std::to_string(now());
    EXPECT_EQ(fs::readFile(ledger), expected);

    ASSERT_EQ(launcher.started.size(), 1u);
    const auto& args = launcher.started[0];
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[0], "-c");
    EXPECT_EQ(args[1], HangRecovery::shim(1, bundle).script);
    EXPECT_EQ(args[3], std::to_string(::getpid()));
    EXPECT_EQ(args[4], bundle);
    EXPECT_EQ(log, std::vector<std::string>{"relaunching in the background to recover"});
    EXPECT_EQ(launcher.pauses, std::vector<double>{0.5});
    EXPECT_EQ(launcher.ended.load(), 1);
}

TEST_F(HangRecoveryTest, RefusesAThirdRelaunchInTheHourAndLeavesTheLedger) {
    writeLedger({now() - 100, now() - 50});
    const auto before = fs::readFile(ledger);
    relaunch(bundle);
    EXPECT_EQ(log, std::vector<std::string>{"not relaunching: two recoveries already this hour"});
    EXPECT_EQ(fs::readFile(ledger), before);
    EXPECT_TRUE(launcher.started.empty());
    EXPECT_EQ(launcher.ended.load(), 0);
}

TEST_F(HangRecoveryTest, FutureEntriesAndDamagedLinesDoNotBlock) {
    ASSERT_TRUE(fs::writeAtomic(ledger, std::to_string(now() + 50) + "\ngarbage\n\n" + std::to_string(now() + 60)));
    relaunch(bundle);
    EXPECT_EQ(launcher.started.size(), 1u);
    EXPECT_EQ(fs::readFile(ledger),
              std::to_string(now() + 50) + "\n" + std::to_string(now() + 60) + "\n" + std::to_string(now()));
}

TEST_F(HangRecoveryTest, NeverRelaunchesOutsideABundle) {
    relaunch(dir); // a build folder
    EXPECT_EQ(log, std::vector<std::string>{"not relaunching: not running from an app bundle"});
    EXPECT_FALSE(fs::exists(ledger));
    EXPECT_TRUE(launcher.started.empty());
}

TEST_F(HangRecoveryTest, AScriptThatDoesNotStartIsLoggedAndReturns) {
    launcher.failWith = "No such file or directory";
    relaunch(bundle);
    EXPECT_EQ(log, std::vector<std::string>{"relaunch did not start: No such file or directory"});
    EXPECT_EQ(launcher.ended.load(), 0);
    EXPECT_EQ(fs::readFile(ledger), std::to_string(now())); // counted: the attempt was made
}

TEST_F(HangRecoveryTest, ABundleThatCannotBeOpenedAgainIsLoggedAndNothingEnds) {
    launcher.reopenFails = "The simulated Mac has no stand-in for open.";
    relaunch(bundle);
    EXPECT_EQ(log, std::vector<std::string>{"relaunch did not start: The simulated Mac has no stand-in for open."});
    EXPECT_TRUE(launcher.started.empty());
    EXPECT_EQ(launcher.ended.load(), 0);
    EXPECT_FALSE(fs::exists(ledger)); // nothing was attempted
}

// Opening a bundle again needs the system's open tool and an executable in
// the bundle.
TEST(HangRecoveryReopen, NeedsTheOpenToolAndTheBundlesExecutable) {
    const std::string apps = fs::tempDir() + "reopen";
    const std::string good = apps + "/Good.app", empty = apps + "/Empty.app";
    ASSERT_TRUE(fs::makeDirs(good + "/Contents/MacOS"));
    ASSERT_TRUE(fs::makeDirs(empty + "/Contents/MacOS"));
    ASSERT_TRUE(fs::writeAtomic(good + "/Contents/MacOS/Good", "#!/bin/sh\n", 0755));
    const std::string tool = apps + "/open";
    ASSERT_TRUE(fs::writeAtomic(tool, "#!/bin/sh\n", 0755));
    platform::ToolTable::shared().map("/usr/bin/open", tool);
    EXPECT_EQ(HangRecovery::reopenProblem(good), std::nullopt);
    EXPECT_NE(HangRecovery::reopenProblem(empty).value_or("").find("has no executable"), std::string::npos);
    EXPECT_NE(HangRecovery::reopenProblem(apps).value_or("").find("not an application bundle"), std::string::npos);
    platform::ToolTable::shared().unmap("/usr/bin/open");
    // Without a stand-in that can run.
    ASSERT_TRUE(fs::makeDirs(platform::ToolTable::standInFolder(), 0700));
    ASSERT_TRUE(fs::writeAtomic(fs::join(platform::ToolTable::standInFolder(), "open"), "not a program", 0600));
    EXPECT_NE(HangRecovery::reopenProblem(good).value_or("").find("no stand-in for open"), std::string::npos);
}

// The script runs for real with the open tool replaced by a recorder: the
// bundle path arrives as one argument, whatever shell syntax it holds.
TEST(HangRecoveryShim, PassesTheBundlePathAsDataNotShellText) {
    const std::string dir = fs::tempDir() + "shim";
    ASSERT_TRUE(fs::makeDirs(dir));
    const std::string record = dir + "/open-args";
    const std::string recorder = dir + "/open";
    ASSERT_TRUE(fs::writeAtomic(recorder, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record + "'\n", 0755));
    platform::ToolTable::shared().map("/usr/bin/open", recorder);

    const std::string evil = dir + "/x\"; touch " + dir + "/pwned; echo \"$(touch " + dir + "/pwned2)`id`.app";
    // A pid that no longer exists: the wait ends at once.
    platform::SpawnOptions done;
    done.executable = "/bin/true";
    platform::ChildProcess gone(done);
    ASSERT_TRUE(gone.wait(10.0));
    const int deadPid = gone.pid();

    platform::SpawnOptions sh;
    sh.executable = "/bin/sh";
    sh.arguments = HangRecovery::shim(deadPid, evil).shellArguments();
    const auto result = platform::runProcess(sh, {10.0, {}, 5.0});
    platform::ToolTable::shared().unmap("/usr/bin/open");
    EXPECT_TRUE(result.status.succeeded()) << result.status.description() << result.errorOutput;
    EXPECT_EQ(fs::readFile(record), "-g\n" + evil + "\n");
    EXPECT_FALSE(fs::exists(dir + "/pwned"));
    EXPECT_FALSE(fs::exists(dir + "/pwned2"));
}

TEST(HangRecoverySelfTest, PassesAndCleansUp) {
    testing::internal::CaptureStdout();
    const int code = HangRecovery::selfTest();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("PASS  capped: relaunch returns and leaves the ledger as it was"), std::string::npos);
    EXPECT_NE(out.find("HANG RECOVERY SELFTEST PASSED"), std::string::npos);
    EXPECT_EQ(out.find("FAIL"), std::string::npos);
    EXPECT_FALSE(fs::exists(fs::tempDir() + "orvelline-hang-selftest-" + std::to_string(::getpid())));
}

// The self test's scratch folder is made fresh and private: a folder planted
// under the old predictable name is neither written into nor emptied.
TEST(HangRecoverySelfTest, APlantedScratchFolderIsNeverUsed) {
    const std::string planted = fs::tempDir() + "planted";
    ASSERT_TRUE(fs::makeDirs(planted));
    ASSERT_TRUE(fs::writeAtomic(planted + "/keep", "theirs"));
    const std::string predictable = fs::tempDir() + "orvelline-hang-selftest-" + std::to_string(::getpid());
    ASSERT_EQ(::symlink(planted.c_str(), predictable.c_str()), 0);
    testing::internal::CaptureStdout();
    const int rc = HangRecovery::selfTest();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(fs::listNames(planted), std::vector<std::string>{"keep"});
    EXPECT_EQ(fs::readFile(planted + "/keep"), "theirs");
    for (const auto& name : fs::listNames(fs::tempDir()))
        EXPECT_EQ(name.rfind("orvelline-hang-selftest-", 0) == 0 && fs::join(fs::tempDir(), name) != predictable, false)
            << "left behind: " << name;
}

TEST(ScratchFolders, AreFreshAndPrivate) {
    const auto a = fs::makeScratchDir("orv-x-"), b = fs::makeScratchDir("orv-x-");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    struct stat st {};
    ASSERT_EQ(::lstat(a->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Without TMPDIR the base is /tmp/orvelline-<uid>, checked like any private folder.
    const std::string saved = std::getenv("TMPDIR");
    ::unsetenv("TMPDIR");
    const std::string base = "/tmp/orvelline-" + std::to_string(::getuid());
    struct stat baseSt {};
    const bool baseIsOurs = ::lstat(base.c_str(), &baseSt) != 0 || (S_ISDIR(baseSt.st_mode) && baseSt.st_uid == ::getuid());
    if (baseIsOurs) {
        auto c = fs::makeScratchDir("orv-test-");
        EXPECT_TRUE(c);
        if (c) {
            EXPECT_EQ(c->rfind(base + "/orv-test-", 0), 0u);
            fs::removeTree(*c);
        }
    }
    ::setenv("TMPDIR", saved.c_str(), 1);
}

// A process whose main thread never answers: the watchdog (its waits cut to
// a sixtieth) asks for the relaunch of the bundle named in RELAUNCH_BUNDLE,
// which ends this process.
ORV_TEST_HELPER(hangRecoveryFrozenMain) {
    const char* bundle = std::getenv("RELAUNCH_BUNDLE");
    if (!bundle) return 2;
    const std::string ledger = fs::join(fs::tempDir(), "frozen-ledger");
    StallWatch::Hooks h;
    h.wait = [](MainAnswer& a, double s) { return a.waitFor(s < 0 ? s : s / 60); };
    h.capture = [](uint64_t*, int) { return 0; };
    h.startSampler = [](const std::string&) { return false; };
    h.record = [](const std::string& id, const std::string& detail) {
        std::printf("%s %s\n", id.c_str(), detail.c_str());
        std::fflush(stdout);
    };
    h.relaunch = [ledger, bundle = std::string(bundle)] {
        HangRecovery::relaunch(ledger, bundle, [](const std::string& line) {
            std::printf("relaunch: %s\n", line.c_str());
            std::fflush(stdout);
        });
    };
    StallWatch watch(h);
    std::thread([&watch] { watch.probe(); }).detach();
    std::this_thread::sleep_for(std::chrono::minutes(5)); // frozen: the loop never turns
    return 3;
}

// A frozen process is ended and its bundle opened again through the
// simulated Mac's open: a new process, in a session of its own.
TEST(HangRecoveryEndToEnd, AFrozenProcessIsRelaunchedAsANewProcess) {
    const std::string bundle = fs::join(fs::tempDir(), "Frozen.app");
    const std::string started = bundle + ".started";
    ASSERT_TRUE(fs::makeDirs(bundle + "/Contents/MacOS"));
    ASSERT_TRUE(fs::writeAtomic(bundle + "/Contents/MacOS/Frozen",
                                "#!/bin/sh\nset -- $(cat /proc/$$/stat)\necho \"$1 $6\" > \"" + started + "\"\n",
                                0755));
    const int frozen = orvtest::startHelper("hangRecoveryFrozenMain", {"RELAUNCH_BUNDLE=" + bundle});
    ASSERT_GT(frozen, 0);
    EXPECT_EQ(orvtest::waitHelper(frozen), 0) << "the frozen process ends itself";
    std::optional<std::string> line;
    // The shell makes the file before it writes the line: wait for the line.
    bool whole = false;
    for (int i = 0; i < 3000; ++i) {
        line = fs::readFile(started);
        whole = line && line->find('\n') != std::string::npos;
        if (whole) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(whole) << "the bundle was never opened again";
    int pid = 0, session = 0;
    ASSERT_EQ(std::sscanf(line->c_str(), "%d %d", &pid, &session), 2) << *line;
    EXPECT_NE(pid, frozen);
    EXPECT_EQ(session, pid) << "detached: a session of its own";
}
