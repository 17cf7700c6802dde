#include <gtest/gtest.h>

#include <cstdio>

#include "Orvelline/foundation/ScratchSuite.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
namespace fs = platform::fs;

// A run ended by a signal: two live suites, one with a write cut short
// beside it; the termination path removes them all and ends the process.
ORV_TEST_HELPER(scratchSuitesEndedBySignal) {
    ScratchSuite a("orvelline.selftest.seats"), b("orvelline.selftest.seats");
    if (!a.defaults() || !b.defaults()) return 1;
    a.defaults()->set("seat", platform::Value(1));
    b.defaults()->set("seat", platform::Value(2));
    platform::Defaults::flushSoonWrites(); // sets are written behind
    const std::string pathA = platform::defaults::domainPath(a.name());
    const std::string pathB = platform::defaults::domainPath(b.name());
    if (!fs::exists(pathA) || !fs::writeAtomic(pathA + ".sb-1234-1-abcd", "half")) return 2;
    std::printf("%s\n%s\n", pathA.c_str(), pathB.c_str());
    std::fflush(stdout);
    ScratchSuite::removeAllAndExit(143);
}

TEST(ScratchSuite, EachRunHasItsOwnAndLeavesNothing) {
    std::string pathA, pathB;
    {
        ScratchSuite a("orvelline.selftest.seats"), b("orvelline.selftest.seats");
        ASSERT_TRUE(a.defaults() && b.defaults());
        EXPECT_NE(a.name(), b.name());
        a.defaults()->set("seat", platform::Value(1));
        b.defaults()->set("seat", platform::Value(2));
        EXPECT_EQ(a.defaults()->get("seat")->asInteger(), 1);
        platform::Defaults::flushSoonWrites(); // sets are written behind
        pathA = platform::defaults::domainPath(a.name());
        pathB = platform::defaults::domainPath(b.name());
        EXPECT_TRUE(fs::exists(pathA));

        // The termination path in another run in this home: its own suites
        // go, with the write cut short beside them; ours stay.
        const auto run = orvtest::runHelper("scratchSuitesEndedBySignal");
        EXPECT_EQ(run.exitCode, 143) << run.out;
        const auto nl = run.out.find('\n');
        ASSERT_NE(nl, std::string::npos) << run.out;
        const std::string otherA = run.out.substr(0, nl);
        const std::string otherB = run.out.substr(nl + 1, run.out.find('\n', nl + 1) - nl - 1);
        EXPECT_NE(otherA, pathA);
        EXPECT_FALSE(fs::exists(otherA));
        EXPECT_FALSE(fs::exists(otherB));
        EXPECT_FALSE(fs::exists(otherA + ".sb-1234-1-abcd"));
        EXPECT_FALSE(fs::exists(otherA + ".lock"));
        EXPECT_TRUE(fs::exists(pathA));
        b.defaults()->set("seat", platform::Value(3));
    }
    EXPECT_FALSE(fs::exists(pathA));
    EXPECT_FALSE(fs::exists(pathB));
    EXPECT_FALSE(fs::exists(pathB + ".lock"));
}
