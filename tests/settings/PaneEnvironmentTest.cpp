// Pane probes: live while unfrozen, read once per name while frozen (an
// answer of nothing included), nested freezes, injections and their scope,
// the probes' own self test, and the same reads through the hook the
// libraries below the settings window use.
#include <optional>
#include <string>
#include <vector>

#include "tests/settings/SettingsTestSupport.hpp"

using orv::PaneEnvironment;

namespace {

class PaneProbes : public orvtest::SettingsKitTest {
protected:
    // A probe that counts its runs and answers `answer`.
    template <class T> auto counted(T answer) {
        return [this, answer] {
            ++runs;
            return answer;
        };
    }
    int runs = 0;
};

TEST_F(PaneProbes, UnfrozenEveryReadRunsTheProbe) {
    EXPECT_EQ(PaneEnvironment::value("n", counted(1)), 1);
    EXPECT_EQ(PaneEnvironment::value("n", counted(2)), 2);
    EXPECT_EQ(runs, 2);
}

TEST_F(PaneProbes, FrozenTheFirstAnswerOfANameStands) {
    PaneEnvironment::beginFreeze();
    EXPECT_EQ(PaneEnvironment::value("n", counted(1)), 1);
    EXPECT_EQ(PaneEnvironment::value("n", counted(2)), 1);
    EXPECT_EQ(PaneEnvironment::value("other", counted(3)), 3) << "names are cached apart";
    EXPECT_EQ(runs, 2);
}

TEST_F(PaneProbes, FrozenAnAnswerOfNothingIsCachedAsNothing) {
    PaneEnvironment::beginFreeze();
    EXPECT_EQ(PaneEnvironment::value("maybe", counted(std::optional<int>())), std::nullopt);
    EXPECT_EQ(PaneEnvironment::value("maybe", counted(std::optional<int>(7))), std::nullopt);
    EXPECT_EQ(runs, 1);
}

TEST_F(PaneProbes, FrozenAnotherTypeRunsItsProbeAndReplacesTheEntry) {
    PaneEnvironment::beginFreeze();
    EXPECT_EQ(PaneEnvironment::value("n", counted(1)), 1);
    EXPECT_EQ(PaneEnvironment::value("n", counted(std::string("text"))), "text");
    EXPECT_EQ(PaneEnvironment::value("n", counted(std::string("again"))), "text");
    EXPECT_EQ(PaneEnvironment::value("n", counted(2)), 2) << "the integer answer was replaced";
    EXPECT_EQ(runs, 3);
}

TEST_F(PaneProbes, FreezesNestAndEachNewFreezeStartsEmpty) {
    PaneEnvironment::beginFreeze();
    PaneEnvironment::value("n", counted(1));
    PaneEnvironment::beginFreeze();
    EXPECT_EQ(PaneEnvironment::value("n", counted(2)), 1) << "an inner freeze keeps the outer answers";
    PaneEnvironment::endFreeze();
    EXPECT_TRUE(PaneEnvironment::frozen());
    EXPECT_EQ(PaneEnvironment::value("n", counted(3)), 1);
    PaneEnvironment::endFreeze();
    EXPECT_FALSE(PaneEnvironment::frozen());
    PaneEnvironment::beginFreeze();
    EXPECT_EQ(PaneEnvironment::value("n", counted(4)), 4) << "a new freeze never sees an earlier one's answers";
}

TEST_F(PaneProbes, EndingWithoutAFreezeStaysUnfrozenAtDepthZero) {
    PaneEnvironment::endFreeze();
    PaneEnvironment::endFreeze();
    EXPECT_FALSE(PaneEnvironment::frozen());
    EXPECT_EQ(PaneEnvironment::freezeDepth(), 0);
    PaneEnvironment::beginFreeze();
    EXPECT_EQ(PaneEnvironment::freezeDepth(), 1) << "one begin after extra ends is one level";
    PaneEnvironment::endFreeze();
    EXPECT_FALSE(PaneEnvironment::frozen());
}

TEST_F(PaneProbes, InjectionTakesEffectOnlyWhileFrozen) {
    PaneEnvironment::inject("n", 9);
    PaneEnvironment::beginFreeze();
    EXPECT_EQ(PaneEnvironment::value("n", counted(1)), 1) << "an injection while unfrozen is dropped";
    PaneEnvironment::inject("n", 9);
    EXPECT_EQ(PaneEnvironment::value("n", counted(2)), 9);
    EXPECT_EQ(runs, 1);
}

TEST_F(PaneProbes, AScopedInjectionPutsBackWhatWasThere) {
    PaneEnvironment::beginFreeze();
    PaneEnvironment::value("held", counted(1));
    int inside = 0;
    PaneEnvironment::withInjected("held", 9, [&] { inside = PaneEnvironment::value("held", counted(4)); });
    EXPECT_EQ(inside, 9);
    EXPECT_EQ(PaneEnvironment::value("held", counted(5)), 1) << "the earlier answer is back";

    PaneEnvironment::withInjected("fresh", 9, [&] { inside = PaneEnvironment::value("fresh", counted(6)); });
    EXPECT_EQ(inside, 9);
    EXPECT_EQ(PaneEnvironment::value("fresh", counted(7)), 7) << "a name without an answer has none again";
    EXPECT_EQ(runs, 2);
}

TEST_F(PaneProbes, TheSelfTestPassesEveryCheckAndLeavesTheProbesUnfrozen) {
    std::vector<std::pair<std::string, bool>> lines;
    PaneEnvironment::selfTest([&](const std::string& name, bool ok) { lines.emplace_back(name, ok); });
    const std::vector<std::pair<std::string, bool>> expected{
        {"a frozen live read returns the same answer twice (1, 1)", true},
        {"an OPTIONAL survives the freeze without collapsing to nil", true},
        {"decoy: a nested begin/end pair does not release the outer freeze (1)", true},
        {"a scoped injection applies inside its body and restores after (9, 1)", true},
        {"negative control: unfrozen, a live read is genuinely live again (1, 2)", true},
    };
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(PaneEnvironment::frozen());
}

TEST_F(PaneProbes, TheLowerLibrariesReadThroughTheHook) {
    // Wired: the hook is the settings window's probes, freeze and all.
    PaneEnvironment::beginFreeze();
    EXPECT_EQ(orv::SettingsKit::paneValue("bucketSnapshot", counted(std::vector<int>{1, 2})), (std::vector<int>{1, 2}));
    EXPECT_EQ(orv::SettingsKit::paneValue("bucketSnapshot", counted(std::vector<int>{3})), (std::vector<int>{1, 2}));
    EXPECT_EQ(PaneEnvironment::value("bucketSnapshot", counted(std::vector<int>{4})), (std::vector<int>{1, 2}))
        << "one cache for both doors";
    EXPECT_EQ(runs, 1);

    // Unwired: every read is live, even inside a freeze.
    orv::SettingsKit::hooks.paneValue = nullptr;
    EXPECT_EQ(orv::SettingsKit::paneValue("bucketSnapshot", counted(std::vector<int>{5})), (std::vector<int>{5}));
    EXPECT_EQ(runs, 2);
}

} // namespace
