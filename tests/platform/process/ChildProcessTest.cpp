#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <atomic>
#include <csignal>
#include <future>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fs/Fs.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/process/ToolTable.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/support/TestEnv.hpp"

using namespace platform;

namespace {

SpawnOptions sh(const std::string& script) { return SpawnOptions{"/bin/sh", {"-c", script}}; }

// A child's process state letter from /proc; empty when it is gone.
std::string procState(int pid) {
    auto stat = fs::readFile("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return {};
    size_t close = stat->rfind(')');
    return close == std::string::npos ? std::string() : stat->substr(close + 2, 1);
}

} // namespace

TEST(ChildProcess, OutcomesOfRunningAProgram) {
    std::string plain = fs::join(orvtest::scratchRoot(), "plain.txt");
    ASSERT_TRUE(fs::writeAtomic(plain, "not a program", 0644));
    struct Case {
        SpawnOptions options;
        ExitStatus::Kind kind;
        int code, signal;
        std::string reasonPart;
    };
    const std::vector<Case> cases = {
        {sh("exit 0"), ExitStatus::Kind::Exited, 0, 0, ""},
        {sh("exit 3"), ExitStatus::Kind::Exited, 3, 0, ""},
        {sh("kill -USR1 $$"), ExitStatus::Kind::Signalled, -1, SIGUSR1, ""},
        {{"/no/such/program", {}}, ExitStatus::Kind::CouldNotStart, -1, 0, "does not exist"},
        {{plain, {}}, ExitStatus::Kind::CouldNotStart, -1, 0, "not executable"},
        {{"relative/tool", {}}, ExitStatus::Kind::CouldNotStart, -1, 0, "not an absolute path"},
    };
    for (const auto& c : cases) {
        RunResult r = runProcess(c.options, {.timeout = 30});
        EXPECT_EQ(r.status.kind, c.kind) << r.status.description();
        EXPECT_EQ(r.status.code, c.code) << r.status.description();
        EXPECT_EQ(r.status.signal, c.signal) << r.status.description();
        EXPECT_NE(r.status.reason.find(c.reasonPart), std::string::npos) << r.status.reason;
    }
}

TEST(ChildProcess, StreamsInputAndDecoding) {
    const std::string both = "printf 'out\\n'; printf 'err\\n' >&2";
    struct Case {
        Stream out, err;
        std::string expectOut, expectErr;
    };
    const std::vector<Case> cases = {
        {Stream::Pipe, Stream::Pipe, "out\n", "err\n"},
        {Stream::Pipe, Stream::Merged, "out\nerr\n", ""},
        {Stream::Null, Stream::Pipe, "", "err\n"},
        {Stream::Pipe, Stream::Null, "out\n", ""},
    };
    for (const auto& c : cases) {
        SpawnOptions o = sh(both);
        o.out = c.out;
        o.err = c.err;
        RunResult r = runProcess(o, {.timeout = 30});
        EXPECT_TRUE(r.status.succeeded()) << r.status.description();
        EXPECT_EQ(r.output, c.expectOut);
        EXPECT_EQ(r.errorOutput, c.expectErr);
    }

    // stdin is /dev/null unless input is given.
    EXPECT_EQ(runProcess({"/bin/cat", {}}, {.timeout = 30}).output, "");
    SpawnOptions cat{"/bin/cat", {}};
    cat.input = "fed through stdin\n";
    EXPECT_EQ(runProcess(cat, {.timeout = 30}).output, "fed through stdin\n");

    // Invalid UTF-8 becomes U+FFFD; valid text passes unchanged.
    RunResult bad = runProcess(sh("printf 'a\\377b\\303\\251'"), {.timeout = 30});
    EXPECT_EQ(bad.output, "a\xEF\xBF\xBD" "b\xC3\xA9");
}

TEST(ChildProcess, LargeOutputAndInputDoNotStall) {
    // Far more than a pipe holds, on both streams, before the child exits.
    SpawnOptions o = sh("head -c 1048576 /dev/zero | tr '\\0' a; head -c 300000 /dev/zero | tr '\\0' b >&2");
    RunResult r = runProcess(o, {.timeout = 60});
    ASSERT_TRUE(r.status.succeeded()) << r.status.description();
    EXPECT_EQ(r.output.size(), 1048576u);
    EXPECT_EQ(r.errorOutput.size(), 300000u);
    EXPECT_EQ(r.output.find_first_not_of('a'), std::string::npos);

    SpawnOptions echo{"/bin/cat", {}};
    echo.input = std::string(2 * 1024 * 1024, 'i');
    RunResult e = runProcess(echo, {.timeout = 60});
    ASSERT_TRUE(e.status.succeeded());
    EXPECT_EQ(e.output.size(), echo.input->size());

    // Past the kept bytes the output is drained, so the child still ends.
    SpawnOptions capped = sh("head -c 1048576 /dev/zero | tr '\\0' a");
    capped.keepOutputBytes = 1000;
    ChildProcess keeper(capped);
    ASSERT_TRUE(keeper.wait(60).has_value());
    ASSERT_TRUE(keeper.waitForOutput(60));
    EXPECT_EQ(keeper.stdoutBytes(), std::string(1000, 'a'));
    EXPECT_TRUE(keeper.outputOverflowed());
    EXPECT_FALSE(ChildProcess(sh("true")).outputOverflowed());

    // A child that stops reading early does not hurt us (no SIGPIPE here).
    SpawnOptions early = sh("exit 0");
    early.input = std::string(1024 * 1024, 'x');
    EXPECT_TRUE(runProcess(early, {.timeout = 60}).status.succeeded());
}

TEST(ChildProcess, EnvironmentWorkingFolderGroupAndSignalState) {
    ::setenv("ORV_TEST_INHERITED", "from-parent", 1);
    ::setenv("ORV_TEST_REPLACED", "old", 1);
    SpawnOptions o = sh("printf '%s|%s|%s|' \"$ORV_TEST_INHERITED\" \"$ORV_TEST_REPLACED\" \"$ORV_TEST_ADDED\"; pwd");
    o.environment = {{"ORV_TEST_REPLACED", "new"}, {"ORV_TEST_ADDED", "added"}};
    o.workingDirectory = orvtest::scratchRoot();
    RunResult r = runProcess(o, {.timeout = 30});
    char real[PATH_MAX];
    ASSERT_TRUE(::realpath(orvtest::scratchRoot().c_str(), real));
    EXPECT_EQ(r.output, std::string("from-parent|new|added|") + real + "\n");

    // The app blocks SIGTERM/SIGINT in its threads and ignores some signals:
    // none of that reaches a child.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGINT);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    auto oldUsr2 = ::signal(SIGUSR2, SIG_IGN);
    RunResult status = runProcess({"/bin/grep", {"-E", "^Sig(Blk|Ign)", "/proc/self/status"}}, {.timeout = 30});
    ::signal(SIGUSR2, oldUsr2);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    EXPECT_EQ(status.output, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");

    // Own process group.
    ChildProcess child({"/bin/sleep", {"30"}, std::nullopt, Stream::Null, Stream::Null});
    ASSERT_TRUE(child.started());
    EXPECT_EQ(::getpgid(child.pid()), child.pid());
    EXPECT_NE(::getpgid(child.pid()), ::getpgrp());
    EXPECT_EQ(child.terminate({5, 5}), ExitStatus::timedOut(SIGTERM));
}

TEST(ChildProcess, KillLadderEndsTheWholeGroupAndReaps) {
    // Ignores SIGTERM, and so does its grandchild; only SIGKILL ends them.
    SpawnOptions o = sh("trap '' TERM; sleep 30 & echo $!; wait");
    ChildProcess child(o);
    ASSERT_TRUE(child.started());
    int pid = child.pid();
    EXPECT_EQ(child.wait(0.0), std::nullopt);
    EXPECT_EQ(child.status(), std::nullopt);

    // Wait for the grandchild's pid line (I/O with the child, bounded).
    int grandchild = 0;
    for (int i = 0; i < 1000 && grandchild == 0; ++i) {
        std::string out = child.stdoutText();
        if (out.find('\n') != std::string::npos) grandchild = std::stoi(out);
        else child.waitForOutput(0.01);
    }
    ASSERT_GT(grandchild, 0);
    int grandchildFd = static_cast<int>(::syscall(SYS_pidfd_open, grandchild, 0));
    ASSERT_GE(grandchildFd, 0);

    ExitStatus end = child.terminate({0.2, 10});
    EXPECT_EQ(end, ExitStatus::timedOut(SIGKILL));
    errno = 0;
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1); // reaped already
    EXPECT_EQ(errno, ECHILD);
    EXPECT_TRUE(child.waitForOutput(10)); // the grandchild's copy of the pipe closed with it
    pollfd ended{grandchildFd, POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, 10'000), 1) << "the grandchild outlived the group kill";
    ::close(grandchildFd);
}

TEST(ChildProcess, RunWithTimeoutReportsTimedOutOrTheRealEnd) {
    RunLimits quick{.timeout = 0.2, .ladder = {5, 5}};
    RunResult hung = runProcess({"/bin/sleep", {"30"}}, quick);
    EXPECT_EQ(hung.status, ExitStatus::timedOut(SIGTERM));

    // A child that answers SIGTERM by exiting cleanly still timed out.
    RunResult trapped = runProcess(sh("trap 'echo bye; exit 0' TERM; echo hi; sleep 30 & wait"), quick);
    EXPECT_EQ(trapped.status, ExitStatus::timedOut(SIGTERM));
    EXPECT_EQ(trapped.output, "hi\nbye\n");

    RunResult slowSuccess = runProcess(sh("sleep 0.1; echo done"), {.timeout = 30});
    EXPECT_TRUE(slowSuccess.status.succeeded());
    EXPECT_EQ(slowSuccess.output, "done\n");
}

TEST(ChildProcess, WaitTimeoutReadsTheProcessClock) {
    orvtest::VirtualTime vt;
    ChildProcess child({"/bin/sleep", {"30"}, std::nullopt, Stream::Null, Stream::Null});
    ASSERT_TRUE(child.started());
    // A worker waits 20 s of process time; only the test moves that time.
    std::promise<std::optional<ExitStatus>> result;
    auto waited = result.get_future();
    std::thread worker([&] { result.set_value(child.wait(20.0)); });
    double start = Clock::uptime();
    int turns = 0;
    while (waited.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready && turns++ < 500)
        Clock::advance(1.0);
    worker.join();
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(waited.get(), std::nullopt); // timed out, not ended
    EXPECT_GE(Clock::uptime() - start, 20.0);
    EXPECT_FALSE(child.status());
    EXPECT_EQ(child.terminate({5, 5}).kind, ExitStatus::Kind::TimedOut);
}

TEST(ChildProcess, AChildOutlivingItsHandleIsKilledAndReaped) {
    int pid = 0;
    {
        ChildProcess child({"/bin/sleep", {"30"}});
        ASSERT_TRUE(child.started());
        pid = child.pid();
    }
    errno = 0;
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_TRUE(procState(pid).empty());

    // An abandoned child runs on without its handle.
    {
        ChildProcess child({"/bin/sleep", {"30"}, std::nullopt, Stream::Null, Stream::Null});
        ASSERT_TRUE(child.started());
        pid = child.pid();
        child.abandon();
        EXPECT_EQ(child.wait(), std::nullopt);
        EXPECT_FALSE(child.signalGroup(SIGTERM));
    }
    EXPECT_EQ(::kill(pid, 0), 0);
    EXPECT_NE(procState(pid), "Z");
    ::kill(pid, SIGKILL);
}

TEST(ChildProcess, DetachedStartGetsItsOwnSessionNullStdioAndNoStrayDescriptors) {
    std::string fifo = fs::join(orvtest::scratchRoot(), "detached.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int leaked = ::dup(2); // inheritable on purpose
    ASSERT_GE(leaked, 3);

    SpawnOptions o = sh("exec 1>\"$REPORT\"; read -r stat < /proc/$$/stat; echo \"$stat\"; "
                        "readlink /proc/$$/fd/0; ls /proc/$$/fd");
    o.environment = {{"REPORT", fifo}};
    DetachedStart started = startDetached(o);
    ::close(leaked);
    ASSERT_TRUE(started.ok) << started.reason;
    EXPECT_TRUE(started.ownSession);

    int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string report;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 20'000), 1) << "no report from the detached child";
        char buf[4096];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        report.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);

    // /proc/<pid>/stat: pid (comm) state ppid pgrp session ...
    std::string afterComm = report.substr(report.find(')') + 2);
    int ppid = 0, pgrp = 0, session = 0;
    char state;
    ASSERT_EQ(std::sscanf(afterComm.c_str(), "%c %d %d %d", &state, &ppid, &pgrp, &session), 4) << report;
    EXPECT_EQ(session, started.pid);
    EXPECT_EQ(pgrp, started.pid);
    // stdin is /dev/null and nothing from descriptor 3 up came along.
    EXPECT_EQ(report.substr(report.find('\n') + 1), "/dev/null\n0\n1\n2\n") << report;
}

TEST(ChildProcess, DetachedStartOfAMissingProgramSaysWhy) {
    DetachedStart started = startDetached({"/no/such/thing", {}});
    EXPECT_FALSE(started.ok);
    EXPECT_NE(started.reason.find("does not exist"), std::string::npos) << started.reason;
}
