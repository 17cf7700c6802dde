#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fs/Fs.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/support/TestEnv.hpp"

namespace fs = platform::fs;

namespace {

// Runs `body` in `n` child processes at once and says whether all ended well.
template <typename F>
bool inProcesses(int n, F body) {
    std::vector<pid_t> children;
    for (int i = 0; i < n; ++i) {
        const pid_t pid = fork();
        if (pid == 0) _exit(body(i) ? 0 : 1);
        if (pid < 0) return false;
        children.push_back(pid);
    }
    bool ok = true;
    for (pid_t pid : children) {
        int status = 0;
        ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    return ok;
}

std::vector<std::string> namesIn(const std::string& dir) {
    auto names = fs::listNames(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(FsLock, KeepsOtherProcessesOutOfAReadModifyWrite) {
    const std::string dir = orvtest::scratchRoot() + "/lock";
    const std::string counter = dir + "/counter";
    ASSERT_TRUE(fs::writeAtomic(counter, "0"));
    constexpr int processes = 4, rounds = 50;
    ASSERT_TRUE(inProcesses(processes, [&](int) {
        for (int i = 0; i < rounds; ++i) {
            fs::FileLock lock(counter);
            if (!lock.held()) return false;
            const int n = std::stoi(fs::readFile(counter).value_or("x"));
            if (!fs::writeAtomic(counter, std::to_string(n + 1))) return false;
        }
        return true;
    }));
    EXPECT_EQ(fs::readFile(counter), std::to_string(processes * rounds)) << "an update was lost";
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"counter", "counter.lock"})) << "no temporary file left";
}

TEST(FsLock, IsNotHeldWhereNoLockFileCanBeMade) {
    const std::string file = orvtest::scratchRoot() + "/plain";
    ASSERT_TRUE(fs::writeAtomic(file, "x"));
    fs::FileLock lock(file + "/inside"); // a file is no folder
    EXPECT_FALSE(lock.held());
}

TEST(FsMoveAside, KeepsEveryDamagedCopyUnderItsOwnName) {
    orvtest::VirtualTime vt;
    const std::string dir = orvtest::scratchRoot() + "/aside";
    const std::string file = dir + "/state.json";
    EXPECT_FALSE(fs::moveAside(file)) << "nothing to move";

    ASSERT_TRUE(fs::writeAtomic(file, "first"));
    const auto a = fs::moveAside(file);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->rfind(file + ".damaged-", 0), 0u);
    EXPECT_FALSE(fs::exists(file));

    // A second damaged copy in the same second gets a name of its own.
    ASSERT_TRUE(fs::writeAtomic(file, "second"));
    const auto b = fs::moveAside(file);
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, *a + "-1");
    EXPECT_EQ(fs::readFile(*a), "first");
    EXPECT_EQ(fs::readFile(*b), "second");
}

TEST(FsWrite, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
    const std::string dir = orvtest::scratchRoot() + "/write";
    const std::string file = dir + "/keep.json";
    ASSERT_TRUE(fs::writeAtomic(file, "old"));
    // A folder where the file would go: the rename fails.
    const std::string folder = dir + "/folder.json";
    ASSERT_TRUE(fs::makeDirs(folder + "/child"));
    const auto r = fs::writeAtomic(folder, "new");
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("folder.json"), std::string::npos) << r.error;
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"folder.json", "keep.json"}));
    EXPECT_EQ(fs::readFile(file), "old");

    // The safe writer refuses links, folders and relative paths before writing.
    ASSERT_EQ(symlink(file.c_str(), (dir + "/link.json").c_str()), 0);
    for (const std::string& target : {dir + "/link.json", folder, std::string("relative.json")}) {
        const auto refused = fs::writeSafe(target, "new");
        EXPECT_FALSE(refused) << target;
        EXPECT_EQ(refused.error.rfind("refused: ", 0), 0u) << refused.error;
    }
    EXPECT_EQ(fs::readFile(file), "old");
}
