// The write-behind queue: one order for every write handed to it, and a
// waiting job of a key that takes later work only while nothing was posted
// after it.
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fs/WriteBehind.hpp"
#include "tests/support/WriteBehindGate.hpp"

namespace WriteBehind = platform::fs::WriteBehind;

TEST(WriteBehind, JobsRunInTheOrderPostedAndAKeyedJobTakesOnlyWorkNothingPassed) {
    std::mutex mu;
    std::vector<std::string> ran;
    auto note = [&](std::string what) {
        return [&mu, &ran, what] {
            std::lock_guard lock(mu);
            ran.push_back(what);
        };
    };
    std::vector<std::string> extended;
    auto extend = [&](std::string what) { return [&extended, what] { extended.push_back(what); }; };
    const int key = 0;
    {
        orvtest::WriteBehindGate gate;
        WriteBehind::postOrExtend(&key, note("first"), extend("first"));
        WriteBehind::postOrExtend(&key, note("second"), extend("second")); // still last: taken by "first"
        WriteBehind::post(note("other"));
        WriteBehind::postOrExtend(&key, note("third"), extend("third")); // behind "other": a job of its own
        EXPECT_TRUE(WriteBehind::busy());
        EXPECT_TRUE(ran.empty()) << "nothing passes the gate";
        gate.releaseAndDrain();
        EXPECT_FALSE(WriteBehind::busy());
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "other", "third"}));
    EXPECT_EQ(extended, std::vector<std::string>{"second"});
}
