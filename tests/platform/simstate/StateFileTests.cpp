#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fs/Fs.hpp"
#include "platform/simstate/StateFile.hpp"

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

} // namespace

TEST(StateFileProcesses, EveryChangeOfEveryProcessLands) {
    constexpr int processes = 4, rounds = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Each process reads through its own cache, as separate programs do.
            auto file = tallyFile();
            bool ok = true;
            for (int i = 0; i < rounds; ++i) {
                ok = file.mutate([&](Tally& t) {
                    ++t.count;
                    t.who += char('a' + p);
                    return true;
                }) && ok;
                // Reads between changes keep the cache warm, the case a stale
                // cache would get wrong.
                ok = file.read() != nullptr && ok;
            }
            _exit(ok ? 0 : 1);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto file = tallyFile();
    const auto t = file.read();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->count, processes * rounds) << "a change was lost";
    for (int p = 0; p < processes; ++p)
        EXPECT_EQ(std::count(t->who.begin(), t->who.end(), char('a' + p)), rounds) << char('a' + p);
    EXPECT_TRUE(file.lastProblem().empty()) << file.lastProblem();
}
