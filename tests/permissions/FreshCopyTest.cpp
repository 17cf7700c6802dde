// The fresh copy's answer read from a real child, the successor script run
// by the real shell on scratch bundles, and the relaunch marks.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Orvelline/permissions/FreshCopy.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Processes.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/process/ToolTable.hpp"
#include "platform/ui/Application.hpp"
#include "tests/support/TestEnv.hpp"

namespace orv::fresh_copy_tests {

namespace W = QVPermissionWizard;

class FreshCopy : public ::testing::Test {
protected:
    void SetUp() override { W::resetForTests(); }
    void TearDown() override {
        platform::ToolTable::shared().unmap("/usr/bin/open");
        W::resetForTests();
    }
    // An executable shell script in the test's scratch folder.
    static std::string script(const std::string& path, const std::string& body) {
        EXPECT_TRUE(platform::fs::makeDirs(platform::fs::dirName(path)));
        EXPECT_TRUE(platform::fs::writeAtomic(path, "#!/bin/sh\n" + body));
        ::chmod(path.c_str(), 0755);
        return path;
    }
};

TEST_F(FreshCopy, OnlyTheLastBraceLineCountsAndOnlyAsBooleans) {
    const struct {
        const char* name;
        std::string output;
        std::optional<W::Readings> answer;
    } cases[] = {
        {"diagnostics first", "loading\nwarning: x\n{\"a\":true,\"b\":false}\n", W::Readings{{"a", true}, {"b", false}}},
        {"several lines", "{\"a\":false}\n{\"a\":true}\n\n", W::Readings{{"a", true}}},
        {"nothing", "", std::nullopt},
        {"garbage", "{not json\n", std::nullopt},
        {"not booleans", "{\"a\":1}\n", std::nullopt},
        {"an array", "[true]\n", std::nullopt},
        {"no newline at the end", "x\n{\"a\":true}", W::Readings{{"a", true}}},
    };
    for (const auto& c : cases) EXPECT_EQ(W::freshAnswer(c.output), c.answer) << c.name;
}

TEST_F(FreshCopy, AChildIsAskedReadInFullAndEndedWhenItHangs) {
    const std::string root = orvtest::scratchRoot() + "/children";
    const std::string chatty =
        script(root + "/chatty", "[ \"$1\" = --permission-check ] || exit 3\necho starting\necho '{\"a\":true}'\n");
    EXPECT_EQ(W::askFreshChildForTests(4, chatty), (W::Readings{{"a", true}}));

    // More than a pipe holds before the answer: still read.
    const std::string big = script(root + "/big", "head -c 100000 /dev/zero | tr '\\0' x\necho\necho '{\"a\":false}'\n");
    EXPECT_EQ(W::askFreshChildForTests(4, big), (W::Readings{{"a", false}}));

    const std::string pidFile = root + "/hang.pid";
    const std::string hang = script(root + "/hang", "trap '' TERM\necho $$ > '" + pidFile + "'\nwhile :; do sleep 1; done\n");
    // Long enough for a loaded machine's shell to start and write its pid.
    EXPECT_EQ(W::askFreshChildForTests(3, hang), std::nullopt);
    const auto pidText = platform::fs::readFile(pidFile);
    ASSERT_TRUE(pidText);
    const int pid = std::stoi(*pidText);
    bool gone = false;
    for (int i = 0; i < 3000 && !gone; ++i) {
        gone = !platform::fs::exists("/proc/" + std::to_string(pid));
        if (!gone) ::usleep(10'000);
    }
    EXPECT_TRUE(gone) << "a child that ignores the request is killed and reaped, no zombie left";

    orvtest::ScopedEnv sandbox("APP_SANDBOX_CONTAINER_ID", "com.zentrova.orvelline");
    const std::string marker = root + "/started";
    const std::string marks = script(root + "/marks", "touch '" + marker + "'\necho '{\"a\":true}'\n");
    EXPECT_EQ(W::askFreshChildForTests(4, marks), std::nullopt);
    EXPECT_FALSE(platform::fs::exists(marker)) << "a sandboxed app starts no child";
}

TEST_F(FreshCopy, TheScriptQuotesThePathAndWaitsForThisProcess) {
    const std::string background = W::successorScript(4242, "/Applications/It's.app", true);
    EXPECT_EQ(background.rfind("i=0; while kill -0 4242 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); "
                               "done; kill -0 4242 2>/dev/null && exit 0; sleep 1; n=0; while [ $n -lt 5 ]; do ",
                               0),
              0u)
        << background;
    EXPECT_NE(background.find("/usr/bin/open -g '/Applications/It'\\''s.app'; j=0; "), std::string::npos);
    EXPECT_NE(background.find("/usr/bin/pgrep -f '/Applications/It'\\''s\\.app/Contents/MacOS/' >/dev/null && exit 0; "
                              "sleep 0.1; j=$((j+1)); done; n=$((n+1)); done"),
              std::string::npos)
        << background;
    EXPECT_EQ(W::successorScript(4242, "/Applications/It's.app", false).find("-g"), std::string::npos);
    EXPECT_EQ(W::regexLiteral("a (1)[x].app"), "a \\(1\\)\\[x\\]\\.app");
}

// Each bundle is opened once and found by the script's check, whatever its
// name holds, also a copy the person quits a moment after it started; the
// opened copies run until they end or the test ends them.
TEST_F(FreshCopy, TheSuccessorOpensEachBundleOnceAndFindsIt) {
    const std::string root = orvtest::scratchRoot() + "/relaunch";
    const std::string log = root + "/opens.log";
    const std::string opener = script(root + "/open",
                                      "[ \"$1\" = -g ] && shift\n"
                                      "echo \"$1\" >> '" + log + "'\n"
                                      "\"$1/Contents/MacOS/app\" >/dev/null 2>&1 &\n"
                                      "echo $! >> '" + log + ".pids'\n");
    platform::ToolTable::shared().map("/usr/bin/open", opener);
    // A process that already ended stands for the app that quit.
    platform::ChildProcess ended({"/bin/true", {}});
    (void)ended.wait(30);
    const std::pair<std::string, const char*> bundles[] = {
        {root + "/Orvelline (1).app", "sleep 30\n"},
        {root + "/we[ird/Orvelline.app", "sleep 30\n"},
        {root + "/Quit Soon.app", "sleep 1\n"},
    };
    for (const auto& [bundle, body] : bundles) {
        script(bundle + "/Contents/MacOS/app", body);
        (void)platform::fs::removeFile(log);
        const auto run = platform::runProcess({"/bin/sh", {"-c", W::successorScript(ended.pid(), bundle, true)}},
                                              {.timeout = 30});
        EXPECT_TRUE(run.status.succeeded()) << bundle << ": " << run.status << run.errorOutput;
        const auto opened = platform::fs::readFile(log);
        EXPECT_EQ(opened.value_or(""), bundle + "\n") << "opened once";
    }
    if (auto pids = platform::fs::readFile(log + ".pids")) {
        size_t at = 0;
        while (at < pids->size()) {
            const size_t nl = pids->find('\n', at);
            const std::string one = pids->substr(at, nl - at);
            if (!one.empty()) ::kill(std::stoi(one), SIGKILL);
            if (nl == std::string::npos) break;
            at = nl + 1;
        }
    }
}

// A relauncher that cannot start leaves the app running, and says so.
TEST_F(FreshCopy, ARelaunchThatCannotStartKeepsTheApp) {
    // A stand-in whose path the shell would split cannot be put in the script.
    platform::ToolTable::shared().map("/usr/bin/open", orvtest::scratchRoot() + "/an opener");
    W::qvStore().remove(W::midSetupRelaunchKey);
    std::vector<std::string> lines;
    W::onDecision = [&](const std::string& l) { lines.push_back(l); };
    EXPECT_FALSE(W::relaunchApp(true));
    EXPECT_FALSE(W::restartInBackground());
    EXPECT_FALSE(platform::ui::Application::shared().isTerminating());
    EXPECT_FALSE(W::qvStore().get(W::midSetupRelaunchKey).has_value()) << "the mark it stored is removed";
    EXPECT_TRUE(lines.empty()) << "no restart line for a restart that never started";
}

TEST_F(FreshCopy, AnAppTheSystemOpenedHasLaunchdForParent) {
    platform::ChildProcess child({"/bin/sleep", {"30"}});
    ASSERT_TRUE(child.started());
    EXPECT_EQ(platform::host::parentPidOf(child.pid()), ::getpid());
    ASSERT_TRUE(platform::host::recordSystemLaunch(child.pid()));
    EXPECT_EQ(platform::host::parentPidOf(child.pid()), 1);
    EXPECT_EQ(platform::host::parentPid(), ::getppid()) << "this process was started by its runner";
    EXPECT_FALSE(W::launchedAsApp("/Applications/Orvelline.app", platform::host::parentPid(), {}));
    (void)child.terminate({});
    EXPECT_EQ(platform::host::parentPidOf(child.pid()), -1);
}

TEST_F(FreshCopy, OneAutomaticRelaunchPerPermission) {
    EXPECT_FALSE(W::relaunchAttempted("a"));
    W::markRelaunchAttempted("a");
    EXPECT_TRUE(W::relaunchAttempted("a"));
    EXPECT_FALSE(W::relaunchAttempted("b"));
    W::clearRelaunchAttempted("a");
    EXPECT_FALSE(W::relaunchAttempted("a"));

    EXPECT_TRUE(W::shouldAutoRelaunch(true, false, false, false));
    EXPECT_FALSE(W::shouldAutoRelaunch(false, false, false, false));
    EXPECT_FALSE(W::shouldAutoRelaunch(true, true, false, false));
    EXPECT_FALSE(W::shouldAutoRelaunch(true, false, true, false));
    EXPECT_FALSE(W::shouldAutoRelaunch(true, false, false, true));

    W::enableFreshProcessCheck();
    EXPECT_TRUE(W::freshProcessGrants && W::restartThisProcess);
}

} // namespace orv::fresh_copy_tests
