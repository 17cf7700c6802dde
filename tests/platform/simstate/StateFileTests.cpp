#include <gtest/gtest.h>

#include <algorithm>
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
