// The remote-desktop viewers and this Mac's facts: the presence file's age
// window, the facts read from the simulated Mac, their rows, meters and
// plain-word sizes and durations.
#include <climits>

#include <gtest/gtest.h>

#include "Orvelline/readouts/DeviceFacts.hpp"
#include "Orvelline/readouts/OmbrelPresence.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/hardware/HostFacts.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/sampler/HostLoad.hpp"
#include "platform/wifi/Network.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
namespace fs = platform::fs;

namespace {

std::string presence(const std::string& viewers, double stamp) {
    return "{\"viewers\":" + viewers + ",\"updated_unix\":" + std::to_string(stamp) + "}";
}

TEST(OmbrelPresence, CountsOnlyAFreshFileWithANumber) {
    constexpr double now = 1'780'000'000;
    const struct {
        std::optional<std::string> bytes;
        int viewers;
    } cases[] = {
        {presence("2", now - 10), 2},     {presence("2", now - 10.5), 0},  {presence("2", now + 5), 2},
        {presence("2", now + 6), 0},      {presence("-3", now), 0},        {presence("\"2\"", now), 0},
        {presence("2.9", now), 2},        {presence("1e300", now), INT_MAX}, {presence("2", now - 1) + "x", 0},
        {R"({"viewers":2})", 0},          {R"({"viewers":2,"updated_unix":"now"})", 0},
        {"[2]", 0},                       {std::nullopt, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(OmbrelPresence::viewers(c.bytes, now), c.viewers) << c.bytes.value_or("(none)");
}

TEST(OmbrelPresence, ReadsTheFileTheEnvironmentNamesElseTheHomeOne) {
    orvtest::VirtualTime time;
    const std::string home = OmbrelPresence::path();
    EXPECT_EQ(home, fs::home() + "/Library/Application Support/OmbrelDesktop/viewer-presence.json");
    EXPECT_EQ(OmbrelPresence::viewers(), 0) << "no file";
    ASSERT_TRUE(fs::writeAtomic(home, presence("3", platform::Clock::wall())));
    EXPECT_EQ(OmbrelPresence::viewers(), 3);
    platform::Clock::advance(11);
    EXPECT_EQ(OmbrelPresence::viewers(), 0) << "stale after 10 s";

    ASSERT_TRUE(fs::writeAtomic(home, presence("3", platform::Clock::wall())));
    const std::string elsewhere = fs::join(orvtest::scratchRoot(), "presence.json");
    orvtest::ScopedEnv env(OmbrelPresence::pathVariable, elsewhere.c_str());
    EXPECT_EQ(OmbrelPresence::viewers(), 0) << "a missing named file, even beside a fresh default one";
    ASSERT_TRUE(fs::writeAtomic(elsewhere, presence("1", platform::Clock::wall()) + std::string(70 * 1024, ' ')));
    EXPECT_EQ(OmbrelPresence::viewers(), 0) << "a file beyond the cap is not read";
    ASSERT_TRUE(fs::writeAtomic(elsewhere, presence("1", platform::Clock::wall())));
    EXPECT_EQ(OmbrelPresence::viewers(), 1);
}

TEST(DeviceFactsWords, SizesAndDurationsReadInPlainWords) {
    const struct {
        double seconds;
        const char* text;
    } durations[] = {{59, "0 min"},          {3600, "1 hr 0 min"},     {3900, "1 hr 5 min"},
                     {86399, "23 hr 59 min"}, {86400, "1 day, 0 hr"},  {172800, "2 days, 0 hr"},
                     {273600, "3 days, 4 hr"}};
    for (const auto& d : durations) EXPECT_EQ(DeviceFacts::duration(d.seconds), d.text) << d.seconds;
    constexpr uint64_t gib = uint64_t(1) << 30;
    EXPECT_EQ(DeviceFacts::gb(uint64_t(9.96 * gib)), "10.0 GB") << "one decimal below 10 before shortening";
    EXPECT_EQ(DeviceFacts::gb(10 * gib), "10 GB");
    EXPECT_EQ(DeviceFacts::gb(8 * gib), "8.0 GB");
    EXPECT_EQ(DeviceFacts::gb(256 * gib), "256 GB");
    EXPECT_EQ(DeviceFacts::storage(999'000'000'000), "999 GB");
    EXPECT_EQ(DeviceFacts::storage(1'000'000'000'000), "1.0 TB");
    EXPECT_EQ(DeviceFacts::storage(4'000'000'000'000), "4.0 TB");
}

class DeviceFactsRead : public ::testing::Test {
protected:
    void SetUp() override {
        platform::sampler::testing::Script s;
        // 6 GiB in use of 16 GiB; 500 GB free for important use of 1 TB.
        s.vm = platform::sampler::VmStatistics{1 << 20, 1 << 19, 0, 4096, uint64_t(16) << 30};
        s.volume = platform::sampler::VolumeBlocks{1'000'000'000, 600'000'000, 1000, 500'000'000};
        platform::sampler::testing::setScript(s);
    }
    void TearDown() override { platform::sampler::testing::setScript(std::nullopt); }
    static std::vector<std::string> labels(const DeviceFacts& f) {
        std::vector<std::string> out;
        for (const auto& [label, value] : f.rows()) out.push_back(label);
        return out;
    }
    static std::string row(const DeviceFacts& f, const std::string& label) {
        for (const auto& [l, value] : f.rows())
            if (l == label) return value;
        return "(none)";
    }
    orvtest::VirtualTime time;
};

TEST_F(DeviceFactsRead, AFreshMacShowsEveryFact) {
    const DeviceFacts f = DeviceFacts::read();
    EXPECT_EQ(f.model, "MacBook Pro (14-inch, M5 Max)");
    EXPECT_EQ(f.chip, "Apple M5 Max");
    EXPECT_EQ(labels(f), (std::vector<std::string>{"Cores", "System", "Running for", "Network", "Address"}));
    EXPECT_EQ(row(f, "Cores"), "10 (4 + 6)");
    EXPECT_EQ(row(f, "System").rfind("macOS ", 0), 0u);
    EXPECT_EQ(row(f, "Network"), "Wi-Fi");
    EXPECT_EQ(row(f, "Address"), "192.168.1.20");
    EXPECT_EQ(f.ombrelViewers, 0);
    EXPECT_FALSE(f.ombrelText());

    const auto meters = f.meters();
    ASSERT_EQ(meters.size(), 2u);
    EXPECT_EQ(meters[0].label, "Memory in use");
    EXPECT_DOUBLE_EQ(meters[0].fraction, 6.0 / 16);
    EXPECT_EQ(meters[0].text, "6.0 of 16 GB");
    EXPECT_EQ(meters[1].label, "Storage");
    EXPECT_DOUBLE_EQ(meters[1].fraction, 0.5) << "free for important use, not all free blocks";
    EXPECT_EQ(meters[1].text, "500 GB free");

    const double before = *f.uptime;
    platform::Clock::advance(120);
    EXPECT_DOUBLE_EQ(*DeviceFacts::read().uptime, before + 120);
}

TEST_F(DeviceFactsRead, WhatTheMacCannotTellIsLeftOut) {
    ASSERT_TRUE(platform::host::setSysctl("hw.perflevel0.physicalcpu", std::nullopt));
    EXPECT_EQ(row(DeviceFacts::read(), "Cores"), "10 cores");
    ASSERT_TRUE(platform::host::setSysctl("hw.ncpu", std::nullopt));
    ASSERT_TRUE(platform::host::setSysctl("kern.boottime", std::nullopt));
    ASSERT_TRUE(platform::network::removeAddress("en0", "192.168.1.20"));
    DeviceFacts f = DeviceFacts::read();
    EXPECT_EQ(labels(f), (std::vector<std::string>{"System", "Network"})) << "a primary interface without an address";
    ASSERT_TRUE(platform::network::setPrimary(std::nullopt, std::nullopt));
    f = DeviceFacts::read();
    EXPECT_EQ(labels(f), (std::vector<std::string>{"System"}));
    EXPECT_EQ(DeviceFacts::primaryNetwork(), (std::pair<std::optional<std::string>, std::optional<std::string>>{}));

    platform::sampler::testing::setScript(platform::sampler::testing::Script{});
    EXPECT_TRUE(DeviceFacts::read().meters().empty()) << "no memory or volume reading";
    for (const char* name : {"hw.perflevel0.physicalcpu", "hw.ncpu", "kern.boottime"})
        ASSERT_TRUE(platform::host::resetHostFact(name));
}

TEST_F(DeviceFactsRead, ThePrimaryInterfaceGoesByItsDisplayNameElseItsBSDName) {
    ASSERT_TRUE(platform::network::setInterface("en7", "Ethernet", ""));
    ASSERT_TRUE(platform::network::addAddress("en7", "10.1.2.3", "255.0.0.0"));
    ASSERT_TRUE(platform::network::setPrimary("en7", "10.0.0.1"));
    EXPECT_EQ(DeviceFacts::primaryNetwork().first, "en7");
    EXPECT_EQ(DeviceFacts::primaryNetwork().second, "10.1.2.3");
    ASSERT_TRUE(platform::network::setInterface("en7", "Ethernet", "Thunderbolt Ethernet"));
    EXPECT_EQ(DeviceFacts::primaryNetwork().first, "Thunderbolt Ethernet");
}

TEST(DeviceFactsPill, NamesTheViewers) {
    DeviceFacts f;
    EXPECT_EQ(f.model, "This Mac");
    EXPECT_FALSE(f.ombrelText());
    f.ombrelViewers = 1;
    EXPECT_EQ(f.ombrelText(), "Live through Ombrel \u00b7 1 viewer");
    f.ombrelViewers = 3;
    EXPECT_EQ(f.ombrelText(), "Live through Ombrel \u00b7 3 viewers");
}

// Each self test through a check function: its checks counted, none failing.
void runsClean(const std::function<void(const DeviceFacts::Check&)>& selfTest, int count) {
    std::vector<std::string> failed;
    int checks = 0;
    selfTest([&](bool ok, const std::string& what) {
        ++checks;
        if (!ok) failed.push_back(what);
    });
    EXPECT_EQ(checks, count);
    EXPECT_TRUE(failed.empty()) << failed.front();
}

TEST(DeviceFacts, TheSelfTestPassesEveryCheckOnThisMac) { runsClean(&DeviceFacts::selfTest, 5); }

TEST(OmbrelPresence, TheSelfTestPassesEveryCheck) { runsClean(&OmbrelPresence::selfTest, 3); }

} // namespace
