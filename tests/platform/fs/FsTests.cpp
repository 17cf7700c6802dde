#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs/FolderWatch.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/support/TestEnv.hpp"

namespace fs = platform::fs;

namespace {

constexpr int kLockRounds = 50;

// Another process bumping the counter named in its environment under the lock.
ORV_TEST_HELPER(fsLockBumps) {
    const char* counter = std::getenv("FS_LOCK_COUNTER");
    if (!counter) return 2;
    for (int i = 0; i < kLockRounds; ++i) {
        fs::FileLock lock(counter);
        if (!lock.held()) return 1;
        const int n = std::stoi(fs::readFile(counter).value_or("x"));
        if (!fs::writeAtomic(counter, std::to_string(n + 1))) return 1;
    }
    return 0;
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
    constexpr int processes = 4;
    std::vector<int> children;
    for (int i = 0; i < processes; ++i) children.push_back(orvtest::startHelper("fsLockBumps", {"FS_LOCK_COUNTER=" + counter}));
    for (int pid : children) EXPECT_EQ(orvtest::waitHelper(pid), 0);
    EXPECT_EQ(fs::readFile(counter), std::to_string(processes * kLockRounds)) << "an update was lost";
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

// A file replaced whole (swapped with the old one, never waiting on the disk)
// lands as a flushed one does: whole, with no temporary left, a folder in its
// place refused and a link replaced, never written through.
TEST(FsWrite, AFileReplacedWholeLandsAsAFlushedOneDoes) {
    for (const auto durability : {fs::Durability::Synced, fs::Durability::ReplacedOnly}) {
        const std::string how = durability == fs::Durability::Synced ? "synced" : "replaced only";
        const std::string dir = orvtest::scratchRoot() + "/replace-" + std::to_string(int(durability));
        const std::string file = dir + "/state.json";
        ASSERT_TRUE(fs::writeAtomic(file, "old", 0600, durability)) << how;
        const int reader = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        ASSERT_TRUE(fs::writeAtomic(file, "new", 0600, durability)) << how;
        EXPECT_EQ(fs::readFile(file), "new") << how;
        char was[8] = {};
        EXPECT_EQ(::read(reader, was, sizeof was), 3) << how;
        EXPECT_STREQ(was, "old") << how << ": a reader of the old file keeps it whole";
        ::close(reader);

        const std::string folder = dir + "/folder.json";
        ASSERT_TRUE(fs::makeDirs(folder + "/child"));
        EXPECT_FALSE(fs::writeAtomic(folder, "new", 0600, durability)) << how;
        EXPECT_TRUE(fs::isDirectory(folder + "/child")) << how;

        const std::string elsewhere = dir + "/elsewhere.json";
        ASSERT_TRUE(fs::writeAtomic(elsewhere, "theirs", 0600, durability));
        ASSERT_EQ(symlink(elsewhere.c_str(), (dir + "/link.json").c_str()), 0);
        ASSERT_TRUE(fs::writeAtomic(dir + "/link.json", "new", 0600, durability)) << how;
        EXPECT_EQ(fs::readFile(elsewhere), "theirs") << how << ": never written through a link";
        EXPECT_EQ(fs::readFile(dir + "/link.json"), "new") << how;
        EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"elsewhere.json", "folder.json", "link.json", "state.json"}))
            << how << ": no temporary file left";
    }
}

// A watch calls back for the names it watches, once written or replaced
// whole, and for a folder watched whole for any entry; other names of the
// folder pass unnoticed. No callback runs once the watch is gone.
TEST(FsFolderWatch, CallsBackForTheWatchedNamesOnly) {
    const std::string named = orvtest::scratchRoot() + "/watch-named";
    const std::string whole = orvtest::scratchRoot() + "/watch-whole";
    ASSERT_TRUE(fs::makeDirs(named) && fs::makeDirs(whole));
    std::mutex mu;
    std::condition_variable cv;
    int calls = 0;
    int atEnd = 0;
    {
        fs::FolderWatch watch({{named, {"7.pick"}}, {whole, {}}}, [&] {
            std::lock_guard lk(mu);
            ++calls;
            cv.notify_all();
        });
        ASSERT_TRUE(watch.active());
        const auto waitFor = [&](int n) {
            std::unique_lock lk(mu);
            return cv.wait_for(lk, std::chrono::seconds(60), [&] { return calls >= n; });
        };
        ASSERT_TRUE(fs::writeAtomic(fs::join(named, "7.entries"), "rows"));
        ASSERT_TRUE(fs::writeAtomic(fs::join(named, "7.pick"), "Quit"));
        ASSERT_TRUE(waitFor(1));
        {
            // Changes are read in order: the name written first went unnoticed.
            std::lock_guard lk(mu);
            EXPECT_EQ(calls, 1);
        }
        ASSERT_TRUE(fs::writeAtomic(fs::join(whole, "state.json"), "{}"));
        ASSERT_TRUE(waitFor(2));
    }
    {
        std::lock_guard lk(mu);
        atEnd = calls;
    }
    ASSERT_TRUE(fs::writeAtomic(fs::join(named, "7.pick"), "again"));
    std::lock_guard lk(mu);
    EXPECT_EQ(calls, atEnd);
}
