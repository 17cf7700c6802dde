#include <gtest/gtest.h>
#include <cmath>

#include "platform/hardware/HostFacts.hpp"
#include "platform/runloop/Clock.hpp"

namespace {

namespace hf = platform::host;
using namespace std::string_literals;

// Read once and kept: this process started after the host booted and
// before now, whatever the clock says later.
TEST(HostFacts, TheProcessStartLiesBetweenTheBootAndNow) {
    ASSERT_FALSE(platform::Clock::isVirtual());
    const auto start = platform::Clock::processStartTime();
    ASSERT_TRUE(start);
    EXPECT_GE(*start, platform::Clock::bootTime());
    EXPECT_LE(*start, platform::Clock::wall() + 1) << "a tick's rounding at most";
    EXPECT_EQ(platform::Clock::processStartTime(), start);
}

TEST(HostFacts, AFreshMacIsTheFixtureLaptopAndEachFactCanGoAndComeBack) {
    EXPECT_EQ(hf::deviceTreeProductName(), "MacBook Pro (14-inch, M5 Max)\0"s) << "stored NUL-terminated";
    EXPECT_EQ(hf::sysctlString("hw.model"), "Mac16,7");
    EXPECT_EQ(hf::sysctlInt("hw.perflevel0.physicalcpu"), 4);
    EXPECT_EQ(hf::sysctlInt("hw.perflevel1.physicalcpu"), 6);
    EXPECT_EQ(hf::sysctlInt("kern.boottime"), int64_t(std::floor(platform::Clock::bootTime())));
    EXPECT_FALSE(hf::sysctlInt("machdep.cpu.brand_string")) << "a text is no integer";
    EXPECT_FALSE(hf::sysctlString("hw.nosuchthing"));
    EXPECT_FALSE(hf::setSysctl("hw.nosuchthing", "1"));

    for (const std::string& name : hf::sysctlNames()) {
        ASSERT_TRUE(hf::setSysctl(name, std::nullopt)) << name;
        EXPECT_FALSE(hf::sysctlString(name)) << name << " made absent";
        ASSERT_TRUE(hf::resetHostFact(name));
        EXPECT_TRUE(hf::sysctlString(name)) << name << " back to its default";
    }
    ASSERT_TRUE(hf::setSysctl("hw.model", "Mac17,15"));
    EXPECT_EQ(hf::sysctlString("hw.model"), "Mac17,15");

    ASSERT_TRUE(hf::setMarketingName("\0 \0"s));
    EXPECT_EQ(hf::deviceTreeProductName(), "\0 \0\0"s) << "the bytes as stored, for the reader to judge";
    ASSERT_TRUE(hf::setMarketingName(std::nullopt));
    EXPECT_FALSE(hf::deviceTreeProductName());
    ASSERT_TRUE(hf::resetHostFact("marketing-name"));
    EXPECT_TRUE(hf::deviceTreeProductName());
}

} // namespace
