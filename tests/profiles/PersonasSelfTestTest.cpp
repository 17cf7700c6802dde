// The personas self test: every check passes, in order, and a run leaves
// nothing behind in the temporary folder, however often it runs.
#include <gtest/gtest.h>

#include <set>

#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/profiles/PersonasSelfTest.hpp"
#include "platform/fs/Fs.hpp"

using namespace orv;

TEST(PersonasSelfTest, PassesAndLeavesNoFileBehind) {
    const auto names = [] {
        const auto list = platform::fs::listNames(platform::fs::tempDir());
        return std::set<std::string>(list.begin(), list.end());
    };
    const auto before = names();
    for (int run = 0; run < 2; ++run) {
        std::vector<std::string> lines;
        EXPECT_EQ(PersonasSelfTest::run([&](const std::string& l) { lines.push_back(l); }), 0);
        ASSERT_EQ(lines.size(), 23u);
        for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].rfind("PASS  ", 0), 0u) << lines[i];
        EXPECT_EQ(lines[0], "PASS  a setup never arranged is arranged");
        EXPECT_EQ(lines[20], "PASS  a stamp round-trips through disk");
        EXPECT_EQ(lines.back(), "personas self-test: all passed");
        EXPECT_EQ(names(), before) << "run " << run;
    }
    EXPECT_FALSE(AccountGate::isOpen);
}
