#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs/Fs.hpp"
#include "platform/simstate/StateFile.hpp"
#include "tests/support/TestEnv.hpp"

using platform::simstate::Parsed;
using platform::simstate::StateFile;

namespace {

// A counter and the processes that bumped it, in order.
struct Tally {
    int count = 0;
    std::string who;
};

StateFile<Tally> tallyFile() {
    return StateFile<Tally>(
        "tally.txt",
        [](const std::string& text) -> Parsed<Tally> {
            const size_t space = text.find(' ');
            if (space == std::string::npos) return {std::nullopt, "tally: expected a count and a list"};
            return {Tally{std::stoi(text.substr(0, space)), text.substr(space + 1)}, {}};
        },
        [](const Tally& t) { return std::to_string(t.count) + " " + t.who; }, [] { return Tally{0, "-"}; });
}

constexpr int kRounds = 25;

// Another process adding its letter (from its environment) to the tally.
ORV_TEST_HELPER(stateFileTallies) {
    const char* letter = std::getenv("TALLY_LETTER");
    if (!letter || !*letter) return 2;
    // Each process reads through its own cache, as separate programs do.
    auto file = tallyFile();
    bool ok = true;
    for (int i = 0; i < kRounds; ++i) {
        ok = file.mutate([&](Tally& t) {
            ++t.count;
            t.who += letter[0];
            return true;
        }) && ok;
        // Reads between changes keep the cache warm, the case a stale
        // cache would get wrong.
        ok = file.read() != nullptr && ok;
    }
    return ok ? 0 : 1;
}

} // namespace

TEST(StateFileProcesses, EveryChangeOfEveryProcessLands) {
    constexpr int processes = 4, rounds = kRounds;
    std::vector<int> children;
    for (int p = 0; p < processes; ++p)
        children.push_back(orvtest::startHelper("stateFileTallies", {std::string("TALLY_LETTER=") + char('a' + p)}));
    for (int pid : children) EXPECT_EQ(orvtest::waitHelper(pid), 0);
    auto file = tallyFile();
    const auto t = file.read();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->count, processes * rounds) << "a change was lost";
    for (int p = 0; p < processes; ++p)
        EXPECT_EQ(std::count(t->who.begin(), t->who.end(), char('a' + p)), rounds) << char('a' + p);
    EXPECT_TRUE(file.lastProblem().empty()) << file.lastProblem();
}

namespace {

// What another process leaves in the tally's file: a counted change, a
// replacement nobody counted, a damaged text.
struct Left {
    const char* what;
    std::function<void(StateFile<Tally>& other)> leave;
    int countAfterRead;     // what the next read finds
    bool setAside = false;  // the read moved the file aside
};

size_t damagedCopies(const std::string& name) {
    size_t n = 0;
    for (const auto& f : platform::fs::listNames(platform::fs::simmacRoot()))
        if (f.rfind(name + ".damaged-", 0) == 0) ++n;
    return n;
}

} // namespace

// A peek answers from what the last read or write left, never reading the
// file: its own writes at once, another's once a read took them in.
TEST(StateFilePeek, AnswersFromTheLastReadAndSaysWhenAnotherProcessMovedOn) {
    const std::vector<Left> cases = {
        {"a counted change",
         [](StateFile<Tally>& other) {
             ASSERT_TRUE(other.mutate([](Tally& t) {
                 t.count = 7;
                 return true;
             }));
         },
         7},
        {"a replacement nobody counted",
         [](StateFile<Tally>& other) {
             ASSERT_TRUE(platform::fs::writeAtomic(other.path(), "9 hand"));
         },
         9},
        {"a damaged text",
         [](StateFile<Tally>& other) {
             ASSERT_TRUE(platform::fs::writeAtomic(other.path(), "garbage"));
             platform::simstate::bumpGeneration(platform::fs::simmacRoot(), "tally.txt");
         },
         0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto mine = tallyFile(), other = tallyFile();
        ASSERT_TRUE(mine.reset());
        EXPECT_FALSE(mine.peek().value) << "nothing read yet under this folder";
        ASSERT_TRUE(mine.read());
        // Its own change is in the peek at once.
        ASSERT_TRUE(mine.mutate([](Tally& t) {
            t.count = 3;
            return true;
        }));
        auto p = mine.peek();
        ASSERT_TRUE(p.value);
        EXPECT_EQ(p.value->count, 3);
        EXPECT_FALSE(p.behind);
        const size_t asideBefore = damagedCopies("tally.txt");
        c.leave(other);
        // Only a look at the stamp finds a replacement nobody counted.
        mine.compareStampNextRead();
        p = mine.peek();
        ASSERT_TRUE(p.value);
        EXPECT_EQ(p.value->count, 3) << "a peek never reads the file";
        EXPECT_TRUE(p.behind);
        EXPECT_EQ(mine.read()->count, c.countAfterRead);
        EXPECT_EQ(damagedCopies("tally.txt"), asideBefore + (c.setAside ? 1 : 0));
        p = mine.peek();
        ASSERT_TRUE(p.value);
        EXPECT_EQ(p.value->count, c.countAfterRead);
        EXPECT_FALSE(p.behind);
        // Another simulated Mac's folder: nothing of this one answers there.
        const std::string elsewhere = platform::fs::join(orvtest::scratchRoot(), "elsewhere");
        orvtest::ScopedEnv env("ORV_SIMMAC", elsewhere.c_str());
        EXPECT_FALSE(mine.peek().value);
    }
}
