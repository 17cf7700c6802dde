// The general self test: a clean run passes and leaves nothing behind;
// breaking one subject fails exactly its group.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Orvelline/app/SelfTest.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/sampler/StackSampler.hpp"
#include "tests/support/SupportDir.hpp"

using namespace orv;
namespace fs = platform::fs;

namespace {

struct GroupRun {
    std::vector<std::string> lines;
    std::map<std::string, int> failuresByGroup;
};

// Each group on its own, noting which groups failed.
GroupRun runGroups(const SelfTest::Subjects& subjects) {
    GroupRun r;
    for (const auto& g : SelfTest::groups()) {
        SelfTest::Checks checks([&](const std::string& line) { r.lines.push_back(line); });
        g.run(checks, subjects);
        if (!checks.failed().empty()) r.failuresByGroup[g.name] = int(checks.failed().size());
    }
    return r;
}

std::vector<std::string> tempLeftovers() {
    std::vector<std::string> out;
    for (const auto& name : fs::listNames(fs::tempDir()))
        if (name.rfind("orvelline-selftest-", 0) == 0) out.push_back(name);
    return out;
}

} // namespace

TEST(GeneralSelfTest, CleanRunPassesAndLeavesTheLiveStateAlone) {
    orvtest::useScratchSupportDir();
    const std::string live = SUPPORT_DIR + "/usage-stats.json";
    ASSERT_TRUE(fs::writeAtomic(live, "{\"mine\": true}"));

    std::vector<std::string> lines;
    SelfTest::Checks checks([&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(SelfTest::run(SelfTest::Subjects::defaults(), checks), 0);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], "");
    EXPECT_EQ(lines.back(), "ALL CHECKS PASSED");
    for (size_t i = 0; i + 2 < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind("PASS ", 0), 0u) << lines[i];
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), "PASS support dir writable (" + SUPPORT_DIR + ")"), lines.end());
    // The sibling calendar app's hand-off opens the run.
    EXPECT_EQ(SelfTest::groups().front().name, "clock handoff");
    EXPECT_EQ(lines[0], "PASS clock handoff: Orvelline alone keeps its clock");
    EXPECT_EQ(lines[4], "PASS clock handoff: Tarrowin running and showing the time owns the clock");

    EXPECT_EQ(fs::readFile(live).value_or(""), "{\"mine\": true}");
    EXPECT_FALSE(fs::exists(SUPPORT_DIR + "/.selftest-probe"));
    EXPECT_TRUE(tempLeftovers().empty());
}

TEST(GeneralSelfTest, ABrokenSubjectFailsExactlyItsGroup) {
    orvtest::useScratchSupportDir();
    using Subjects = SelfTest::Subjects;
    struct Case {
        const char* group;
        std::function<void(Subjects&)> sabotage;
    } cases[] = {
        // Welding forgets the partners.
        {"welded pairs", [](Subjects& s) { s.withPartners = [](const std::set<std::string>& n) { return n; }; }},
        // The notch test forgets the right edge.
        {"notch geometry",
         [](Subjects& s) {
             s.inNotch = [](double x, double w, double y, const OwnItems::NotchGap& g) {
                 return w > 0 && g.minX <= x && x <= g.maxX && g.barYMin <= y && y < g.barYMax;
             };
         }},
        // The shift aims at the wrong end.
        {"seat shift",
         [](Subjects& s) {
             s.notchShift = [](double seat, std::optional<double> target) -> std::optional<double> {
                 if (!target) return std::nullopt;
                 return seat - *target + 10;
             };
         }},
        {"logo mark", [](Subjects& s) { s.mark = [](double) { return std::optional<platform::Image>(); }; }},
        {"mark centring", [](Subjects& s) { s.markCentreDelta = [] { return std::optional<double>(); }; }},
        {"mark centring",
         [](Subjects& s) {
             s.markCentreDelta = [] { return std::optional<double>(4); };
             s.markCentreSplit = [] { return std::pair{6, 2}; };
         }},
        // A folder that cannot exist: its parent is a file.
        {"support folder",
         [](Subjects& s) {
             ASSERT_TRUE(fs::writeAtomic(SUPPORT_DIR + "/a-file", "x"));
             s.supportDir = [] { return SUPPORT_DIR + "/a-file/inside"; };
         }},
        {"placement verdicts",
         [](Subjects& s) {
             s.placementVerdict = [](bool onBar, std::optional<bool>, bool) {
                 return onBar ? OwnItems::PlacementVerdict::placed : OwnItems::PlacementVerdict::parked;
             };
         }},
    };
    for (const auto& c : cases) {
        Subjects s = Subjects::defaults();
        c.sabotage(s);
        const GroupRun r = runGroups(s);
        ASSERT_EQ(r.failuresByGroup.size(), 1u) << c.group;
        EXPECT_EQ(r.failuresByGroup.begin()->first, c.group);
    }

    Subjects s = Subjects::defaults();
    s.withPartners = [](const std::set<std::string>& n) { return n; };
    std::vector<std::string> lines;
    SelfTest::Checks checks([&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(SelfTest::run(s, checks), 1);
    EXPECT_EQ(lines.back(), "3 FAILURE(S)");
    EXPECT_EQ(checks.failed(), (std::vector<std::string>{
                                   "a stuck SPACER drags its marker into the repair",
                                   "a stuck MARKER drags its spacer in too (the measured direction)",
                                   "the always-hidden pair behaves the same way",
                               }));
}

TEST(GeneralSelfTest, StatisticsNeverFallBackToTheRealFile) {
    orvtest::useScratchSupportDir();
    const std::string live = SUPPORT_DIR + "/usage-stats.json";
    ASSERT_TRUE(fs::writeAtomic(live, "{}"));
    // No scratch folder can be made: the checks fail instead of writing elsewhere.
    ::setenv("TMPDIR", (SUPPORT_DIR + "/missing-tmp").c_str(), 1);
    std::vector<std::string> lines;
    SelfTest::Checks checks([&](const std::string& line) { lines.push_back(line); });
    for (const auto& g : SelfTest::groups())
        if (g.name == "statistics") g.run(checks, SelfTest::Subjects::defaults());
    EXPECT_EQ(lines, (std::vector<std::string>{"FAIL analytics write roundtrip",
                                                "FAIL negative control: unknown id rejected",
                                                "FAIL positive control: known id present"}));
    EXPECT_EQ(fs::readFile(live).value_or(""), "{}");
    EXPECT_EQ(Stats::home(), SUPPORT_DIR);
}

TEST(GeneralSelfTest, StallWatchNamesTheSpinAndSkipsNamingWithoutASymbolizer) {
    std::vector<std::string> lines;
    SelfTest::Checks checks([&](const std::string& line) { lines.push_back(line); });
    const auto& groups = SelfTest::groups();
    const auto it = std::find_if(groups.begin(), groups.end(), [](const auto& g) { return g.name == "stall watch"; });
    ASSERT_NE(it, groups.end());
    const auto& stall = *it;
    stall.run(checks, SelfTest::Subjects::defaults());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("PASS the stall watch reads the busy main thread's own frames (", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("PASS and names the function it was busy in (", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("stackSelftestSpin"), std::string::npos) << lines[1];

    lines.clear();
    platform::sampler::setSymbolizerAvailable(false);
    stall.run(checks, SelfTest::Subjects::defaults());
    platform::sampler::setSymbolizerAvailable(true);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("PASS the stall watch reads", 0), 0u);
}
