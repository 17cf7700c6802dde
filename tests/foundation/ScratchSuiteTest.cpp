#include <gtest/gtest.h>

#include "Orvelline/foundation/ScratchSuite.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/fs/Fs.hpp"

using namespace orv;
namespace fs = platform::fs;

TEST(ScratchSuite, EachRunHasItsOwnAndLeavesNothing) {
    std::string pathA, pathB;
    {
        ScratchSuite a("orvelline.selftest.seats"), b("orvelline.selftest.seats");
        ASSERT_TRUE(a.defaults() && b.defaults());
        EXPECT_NE(a.name(), b.name());
        a.defaults()->set("seat", platform::Value(1));
        b.defaults()->set("seat", platform::Value(2));
        EXPECT_EQ(a.defaults()->get("seat")->asInteger(), 1);
        pathA = platform::defaults::domainPath(a.name());
        pathB = platform::defaults::domainPath(b.name());
        EXPECT_TRUE(fs::exists(pathA));

        // The termination path, with a write cut short beside it.
        ASSERT_TRUE(fs::writeAtomic(pathA + ".sb-1234-1-abcd", "half"));
        EXPECT_EXIT(ScratchSuite::removeAllAndExit(143), testing::ExitedWithCode(143), "");
        EXPECT_FALSE(fs::exists(pathA));
        EXPECT_FALSE(fs::exists(pathB));
        EXPECT_FALSE(fs::exists(pathA + ".sb-1234-1-abcd"));
        b.defaults()->set("seat", platform::Value(3));
    }
    EXPECT_FALSE(fs::exists(pathA));
    EXPECT_FALSE(fs::exists(pathB));
    EXPECT_FALSE(fs::exists(pathB + ".lock"));
}
