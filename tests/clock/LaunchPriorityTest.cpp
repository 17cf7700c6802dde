// The launch-priority guard on the simulated process table: what it clears,
// when it asks taskpolicy (through the simulated Mac's stand-in or a
// fixture script), and what it logs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Orvelline/clock/BoundaryTicker.hpp"
#include "Orvelline/clock/LaunchPriority.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "platform/priority/Priority.hpp"
#include "platform/process/ToolTable.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"
#include "tests/support/SupportDir.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
using platform::Clock;
namespace pr = platform::priority;

namespace {

const int kSelf = int(::getpid());

// The event log's priority lines, one per line.
std::vector<std::string> priorityLines() {
    EventLog::q().sync([] {});
    std::vector<std::string> out;
    std::istringstream in(EventLog::dump());
    for (std::string line; std::getline(in, line);)
        if (line.find("  priority.") != std::string::npos) out.push_back(line.substr(line.find("priority.")));
    return out;
}

struct GuardTest : ::testing::Test {
    orvtest::VirtualTime vt;
    void SetUp() override {
        orvtest::useScratchSupportDir();
        LaunchPriority::resetForTests();
    }
    void TearDown() override {
        (void)pr::setOwnFlag(kSelf, false);
        (void)pr::setOutsideDemotion(kSelf, false);
        platform::ToolTable::shared().unmap(LaunchPriority::taskpolicy);
        LaunchPriority::resetForTests();
    }
    // taskpolicy becomes a script that counts its runs and changes nothing.
    std::string countingTaskpolicy() {
        const std::string runs = orvtest::scratchRoot() + "/taskpolicy-runs";
        const std::string script = orvtest::scratchRoot() + "/taskpolicy.sh";
        std::ofstream(script) << "#!/bin/sh\necho \"$*\" >> '" << runs << "'\nexit 0\n";
        ::chmod(script.c_str(), 0700);
        platform::ToolTable::shared().map(LaunchPriority::taskpolicy, script);
        return runs;
    }
    static int lineCount(const std::string& path) {
        std::ifstream in(path);
        int n = 0;
        for (std::string l; std::getline(in, l);) ++n;
        return n;
    }
};

} // namespace

TEST_F(GuardTest, AnInheritedFlagIsClearedAtLaunchAndLoggedOnce) {
    ASSERT_TRUE(pr::setOwnFlag(kSelf, true)); // exec'd by a background parent
    EXPECT_TRUE(LaunchPriority::isBackgrounded());
    EXPECT_EQ(LaunchPriority::threadPriority(), 4);
    LaunchPriority::clearForTheRunningApp(true);
    EXPECT_TRUE(LaunchPriority::isActive());
    EXPECT_FALSE(LaunchPriority::isBackgrounded());
    EXPECT_EQ(priorityLines(), std::vector<std::string>{
                                   "priority.launch  started with its own Darwin background flag (a background parent "
                                   "exec'd it); cleared: main thread 4 -> 31"});
}

TEST_F(GuardTest, ANormalStartWritesOneLineAndNothingElse) {
    LaunchPriority::clearForTheRunningApp(true);
    auto ticker = BoundaryTicker::make("clock", [] { return 1.0; }, [] {});
    ticker->start();
    Clock::advance(5);
    ticker->stop();
    EXPECT_EQ(priorityLines(), std::vector<std::string>{"priority.launch  started at normal priority (main thread 31)"});
    EXPECT_EQ(LaunchPriority::outsideClearsAsked(), 0);
}

TEST_F(GuardTest, AFlagSetAfterLaunchIsClearedAtTheNextTick) {
    LaunchPriority::clearForTheRunningApp(true);
    auto ticker = BoundaryTicker::make("clock", [] { return 1.0; }, [] {});
    ticker->start();
    ASSERT_TRUE(pr::setOwnFlag(kSelf, true)); // a library call flagged the process
    Clock::advance(1.1);
    ticker->stop();
    EXPECT_FALSE(LaunchPriority::isBackgrounded());
    const auto lines = priorityLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "priority.demoted  clock tick found the process with its own Darwin background flag; "
                        "cleared: now normal (main thread 31)");
}

TEST_F(GuardTest, AnOutsideDemotionAsksTaskpolicyOnceAMinuteAndLogsOnceInTenMinutes) {
    const std::string runs = countingTaskpolicy();
    LaunchPriority::clearForTheRunningApp(true);
    ASSERT_TRUE(pr::setOutsideDemotion(kSelf, true));
    EXPECT_FALSE(LaunchPriority::isBackgrounded()) << "an outside demotion is not the process's own flag";
    auto ticker = BoundaryTicker::make("clock", [] { return 1.0; }, [] {});
    ticker->start();
    auto tickFor = [&](double seconds) {
        const double end = Clock::uptime() + seconds;
        while (Clock::uptime() < end) {
            Clock::advance(1);
            ASSERT_TRUE(orvtest::settleOffMainWork());
        }
    };
    tickFor(59);
    EXPECT_EQ(lineCount(runs), 1) << "a seconds ticker asks once, not once a second";
    EXPECT_EQ(LaunchPriority::outsideClearsAsked(), 1);
    tickFor(3);
    EXPECT_EQ(lineCount(runs), 2) << "and again a minute later";
    {
        std::ifstream in(runs);
        std::string first;
        std::getline(in, first);
        EXPECT_EQ(first, "-B -p " + std::to_string(kSelf));
    }
    tickFor(119);
    ticker->stop();
    EXPECT_GE(LaunchPriority::outsideClearsAsked(), 3);
    EXPECT_LE(LaunchPriority::outsideClearsAsked(), 4);
    EXPECT_EQ(LaunchPriority::outsideClearsWorked(), 0);
    const auto lines = priorityLines();
    ASSERT_EQ(lines.size(), 2u) << "priority.low at most once per 600 s";
    EXPECT_EQ(lines[1], "priority.low  clock tick: main thread at 4 with no flag of its own; asked taskpolicy -B -p "
                        "(exit 0): now 4, STILL in the band: App Nap or another policy, not an outside "
                        "taskpolicy -b [0/1 outside clears worked since launch]");
}

TEST_F(GuardTest, TheSimulatedTaskpolicyLiftsAnOutsideDemotion) {
    LaunchPriority::clearForTheRunningApp(true);
    ASSERT_TRUE(pr::setOutsideDemotion(kSelf, true));
    LaunchPriority::reassert("clock", true, Clock::wall());
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(LaunchPriority::threadPriority(), 31);
    EXPECT_EQ(LaunchPriority::outsideClearsWorked(), 1);
    const auto lines = priorityLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "priority.low  clock tick: main thread at 4 with no flag of its own; asked taskpolicy -B -p "
                        "(exit 0): now 31, an outside demotion (taskpolicy -b -p from another process, e.g. Quenlow) "
                        "cleared [1/1 outside clears worked since launch]");
}

TEST_F(GuardTest, WithRecordOffNothingIsLoggedButTheCountersMove) {
    countingTaskpolicy();
    LaunchPriority::clearForTheRunningApp(false);
    ASSERT_TRUE(pr::setOutsideDemotion(kSelf, true));
    LaunchPriority::reassert("selftest", false, Clock::wall());
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(LaunchPriority::outsideClearsAsked(), 1);
    EXPECT_EQ(LaunchPriority::lastOutsideClear(), Clock::wall());
    ASSERT_TRUE(pr::setOwnFlag(kSelf, true));
    LaunchPriority::reassert("selftest", false, Clock::wall());
    EXPECT_FALSE(LaunchPriority::isBackgrounded());
    EXPECT_TRUE(priorityLines().empty());
}

TEST_F(GuardTest, BeforeTheLaunchCallReassertChangesNothing) {
    countingTaskpolicy();
    ASSERT_TRUE(pr::setOwnFlag(kSelf, true));
    LaunchPriority::reassert("clock", true, Clock::wall());
    EXPECT_TRUE(LaunchPriority::isBackgrounded());
    EXPECT_EQ(LaunchPriority::outsideClearsAsked(), 0);
    EXPECT_TRUE(priorityLines().empty());
}

TEST_F(GuardTest, ATaskpolicyThatNeverEndsIsKilledAndAnswersMinusOne) {
    const std::string script = orvtest::scratchRoot() + "/hang.sh";
    std::ofstream(script) << "#!/bin/sh\nexec sleep 30\n";
    ::chmod(script.c_str(), 0700);
    platform::ToolTable::shared().map(LaunchPriority::taskpolicy, script);
    std::optional<int32_t> status;
    LaunchPriority::askTaskpolicy("-B", [&](int32_t s) { status = s; });
    Clock::advance(LaunchPriority::taskpolicyTimeLimit - 1);
    EXPECT_FALSE(status);
    Clock::advance(1.5);
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(status, -1);
}
