// The board self test: every check passes on the product's own functions,
// and a group handed a deliberately wrong subject prints its FAIL lines and
// makes the whole run end in a count of failures and exit code 1.
#include <gtest/gtest.h>

#include <algorithm>

#include "Orvelline/boards/BucketSelfTestGroups.hpp"
#include "Orvelline/weather/CurrentLocation.hpp"
#include "tests/support/SupportDir.hpp"

using namespace orv;
namespace bst = orv::BucketSelfTest;

namespace {

struct Printed {
    std::vector<std::string> lines;
    CheckList checks{[this](const std::string& line) { lines.push_back(line); }};

    long fails() const {
        return std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("FAIL ", 0) == 0; });
    }
};

class BucketSelfTestRun : public ::testing::Test {
protected:
    void SetUp() override { orvtest::useScratchSupportDir(); }
};

TEST_F(BucketSelfTestRun, EveryCheckPassesOnTheRealSubjects) {
    Printed out;
    EXPECT_EQ(bst::run(bst::real(), out.checks), 0);
    EXPECT_EQ(out.fails(), 0);
    ASSERT_GE(out.lines.size(), 2u);
    EXPECT_EQ(out.lines[out.lines.size() - 2], "");
    EXPECT_EQ(out.lines.back(), "ALL CHECKS PASSED");
    // The mover's own checks come first, through the same printer.
    EXPECT_EQ(std::count_if(out.lines.begin(), out.lines.end(),
                            [](const std::string& l) { return l.rfind("PASS ", 0) == 0; }),
              long(out.lines.size()) - 2);
}

TEST_F(BucketSelfTestRun, AWrongSubjectFailsItsGroupAndTheRun) {
    using Tiles = bst::Tiles;
    struct Row {
        const char* group;
        std::function<void(bst::Subjects&)> spoil;
        long fails;         // the group's FAIL lines
        long elsewhere = 0; // FAIL lines of later groups on the same subject
    } rows[] = {
        {"drop slots",
         [](bst::Subjects& s) {
             s.dropIndex = [](platform::Point p, const std::vector<platform::Rect>& f) {
                 return BucketLayout::dropIndex(p, f) + 1;
             };
         },
         7},
        {"drift arm", [](bst::Subjects& s) { s.higher.driftArmAllowed = nullptr; }, 4},
        {"launch flags", [](bst::Subjects& s) { s.higher.unhandledFlags = nullptr; }, 3},
        {"launch flags",
         [](bst::Subjects& s) {
             s.higher.unhandledFlags = [](const std::vector<std::string>& a) { return a; };
         },
         2},
        {"bar click",
         [](bst::Subjects& s) {
             s.isCommandClick = [](platform::Point, platform::Point, double) { return true; };
         },
         1},
        {"tooltips", [](bst::Subjects& s) { s.tooltip = [](const BucketTile& t, bool) { return t.item.fullName(); }; },
         3},
        {"pushed-off strip",
         [](bst::Subjects& s) {
             s.stripRoute = [](const Tiles& tiles) {
                 BucketModel::Strips all;
                 all.stage = tiles;
                 return all;
             };
         },
         1, 2}, // the evicted icon's group routes strips too
        {"seen apps",
         [](bst::Subjects& s) { s.arrivedRecently = [](const SeenBar&, const std::string&, double) { return true; }; },
         2},
        {"mover",
         [](bst::Subjects& s) {
             s.moverSelfTest = [](const bst::MoverCheck& check) {
                 check("a mover rule that holds", true);
                 check("a mover rule that does not", false);
             };
         },
         1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.group);
        bst::Subjects spoiled = bst::real();
        r.spoil(spoiled);
        const bst::Group* g = bst::group(r.group);
        ASSERT_NE(g, nullptr);

        Printed alone;
        g->run(alone.checks, spoiled);
        EXPECT_EQ(alone.fails(), r.fails);
        EXPECT_EQ(alone.checks.failures(), r.fails);

        Printed whole;
        EXPECT_EQ(bst::run(spoiled, whole.checks), 1);
        EXPECT_EQ(whole.fails(), r.fails + r.elsewhere);
        EXPECT_EQ(whole.lines.back(), std::to_string(r.fails + r.elsewhere) + " FAILURE(S)");
        EXPECT_EQ(whole.lines[whole.lines.size() - 2], "");
    }
}

TEST_F(BucketSelfTestRun, LocationMemoryRunsAfterTheHandMovesAndIsLeftOutWhenNotRegistered) {
    Printed out;
    ASSERT_EQ(bst::run(bst::real(), out.checks), 0);
    auto at = [&](const std::string& line) {
        return std::find(out.lines.begin(), out.lines.end(), line) - out.lines.begin();
    };
    const auto first = at("PASS location memory: a stored grant with Location Services on counts");
    const auto last = at("PASS location control: a request a minute later goes through");
    EXPECT_EQ(last - first, 7);
    EXPECT_EQ(first, at("PASS hand move decoy: a change right after our own drag is not recorded") + 1);

    // Without its library the group says so and passes nothing.
    const bst::Group* g = bst::group("location memory");
    ASSERT_NE(g, nullptr);
    bst::unregisterGroup("location memory");
    Printed alone;
    g->run(alone.checks, bst::real());
    bst::registerGroup("location memory", &CurrentLocation::locationMemoryChecks);
    ASSERT_EQ(alone.lines.size(), 1u);
    EXPECT_EQ(alone.lines[0].rfind("LEFT OUT location memory: ", 0), 0u) << alone.lines[0];
    EXPECT_EQ(alone.checks.failures(), 0);
}

TEST(BucketSelfTestGroups, NamedOnceEach) {
    std::set<std::string> names;
    for (const auto& g : bst::groups()) EXPECT_TRUE(names.insert(g.name).second) << g.name;
    EXPECT_EQ(bst::group("no such group"), nullptr);
}

} // namespace
