// Display setup identity: the configuration id, the shape accepted from
// files, virtual displays, the handshake and the two small files.
#include <gtest/gtest.h>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/support/SupportDir.hpp"
#include "platform/fs/WriteBehind.hpp"

using namespace orv;
namespace dp = orv::DisplayProfiles;

namespace {

class Profiles : public ::testing::Test {
protected:
    void SetUp() override { orvtest::useScratchSupportDir(); }
    void TearDown() override { dp::allowScratchIDsForTests(false); }
};

TEST_F(Profiles, ConfigurationIDIsTheHashOfTheSortedUUIDs) {
    struct Row {
        std::vector<std::string> uuids;
        const char* id;
    } rows[] = {
        {{}, "0000000000001505"},
        {{"UUID-BUILTIN"}, "c56b841824fb0660"},
        {{"UUID-BUILTIN", "UUID-STUDIO-DISPLAY"}, "baf449a3a015f97b"},
        {{"UUID-STUDIO-DISPLAY", "UUID-BUILTIN"}, "baf449a3a015f97b"},
    };
    for (const auto& r : rows) EXPECT_EQ(dp::configurationID(r.uuids), r.id) << ::testing::PrintToString(r.uuids);
    EXPECT_TRUE(dp::isConfigurationID(dp::currentID()));
}

TEST_F(Profiles, OnlyTheGeneratedShapeIsAnID) {
    struct Row {
        const char* id;
        bool plain, withAllowance;
    } rows[] = {
        {"c56b841824fb0660", true, true},
        {"C56B841824FB0660", false, false},
        {"c56b841824fb066", false, false},
        {"c56b841824fb06600", false, false},
        {"../../etc/passwd", false, false},
        {"c56b841824fb066/", false, false},
        {"", false, false},
        {"selftest-arrangement", false, true},
        {"selftest-../x", false, false},
        {"selftest arrangement", false, false},
    };
    for (const auto& r : rows) {
        dp::allowScratchIDsForTests(false);
        EXPECT_EQ(dp::isConfigurationID(r.id), r.plain) << r.id;
        dp::allowScratchIDsForTests(true);
        EXPECT_EQ(dp::isConfigurationID(r.id), r.withAllowance) << r.id;
    }
}

TEST_F(Profiles, VirtualDisplaysAndHandshakes) {
    EXPECT_TRUE(dp::isVirtual(0x1AE5));
    EXPECT_TRUE(dp::isVirtual(0xEEEE));
    EXPECT_FALSE(dp::isVirtual(0x10AC));
    EXPECT_FALSE(dp::isVirtual(0x610));

    EXPECT_FALSE(dp::liveReadIsUnmeasurable({{1, 0x610}}));
    EXPECT_FALSE(dp::liveReadIsUnmeasurable({{1, 0x1AE5}, {2, 0x10AC}}));
    EXPECT_TRUE(dp::liveReadIsUnmeasurable({{1, 0x1AE5}, {2, 0xEEEE}}));
    EXPECT_TRUE(dp::liveReadIsUnmeasurable({}));

    EXPECT_TRUE(dp::looksMidHandshake("Unknown Display"));
    EXPECT_TRUE(dp::looksMidHandshake("Built-in Retina Display + Unknown Display"));
    EXPECT_FALSE(dp::looksMidHandshake("DELL U2723QE"));
    EXPECT_FALSE(dp::looksMidHandshake("Built-in Retina Display + DELL U2723QE"));

    EXPECT_EQ(dp::handshakeWait(100, 100), 5);
    EXPECT_EQ(dp::handshakeWait(100, 104), 1);
    EXPECT_EQ(dp::handshakeWait(100, 105), 0);
    EXPECT_EQ(dp::handshakeWait(100, 160), 0);

    EXPECT_TRUE(dp::isDeadVirtualSetup("Built-in Retina Display + DELL U2723QE + Ombrel Virtual Display"));
    EXPECT_TRUE(dp::isDeadVirtualSetup("Built-in Retina Display + Ombrel Teleport (1) + Ombrel Teleport (2)"));
    EXPECT_FALSE(dp::isDeadVirtualSetup("Built-in Retina Display"));
    EXPECT_FALSE(dp::isDeadVirtualSetup("Built-in Retina Display + DELL U2723QE"));
    EXPECT_FALSE(dp::isDeadVirtualSetup("Built-in Retina Display + DELL U2723QE + Unknown Display"));
}

TEST_F(Profiles, TheOwnerOfTheLivePlan) {
    // No record: the current setup owns the plan.
    EXPECT_EQ(dp::liveConfigID(), dp::currentID());
    dp::rememberLiveConfigID("baf449a3a015f97b");
    EXPECT_EQ(dp::liveConfigID(), "baf449a3a015f97b");
    dp::rememberLiveConfigID("");
    dp::rememberLiveConfigID("../escape");
    EXPECT_EQ(dp::liveConfigID(), "baf449a3a015f97b");
    // A record with a line end reads back trimmed; one that is no id is not believed.
    ASSERT_TRUE(platform::fs::writeOwnFile(dp::liveConfigIDPath(), "c56b841824fb0660\n").ok);
    EXPECT_EQ(dp::liveConfigID(), "c56b841824fb0660");
    ASSERT_TRUE(platform::fs::writeOwnFile(dp::liveConfigIDPath(), "../../x").ok);
    EXPECT_EQ(dp::liveConfigID(), dp::currentID());
    EXPECT_TRUE(platform::fs::exists(dp::liveConfigIDPath())) << "a reader leaves the record where it is";
}

TEST_F(Profiles, TheLabelIndexOnlyGains) {
    EXPECT_TRUE(dp::labelIndex().empty());
    dp::rememberLabel("", "c56b841824fb0660");
    EXPECT_FALSE(platform::fs::exists(dp::labelIndexPath()));
    dp::rememberLabel("Built-in Retina Display", "c56b841824fb0660");
    dp::rememberLabel("Built-in Retina Display + DELL U2723QE", "baf449a3a015f97b");
    const auto index = dp::labelIndex();
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index.at("c56b841824fb0660"), "Built-in Retina Display");
    platform::fs::WriteBehind::drain(); // the file is written behind
    EXPECT_EQ(platform::fs::readFile(dp::labelIndexPath()).value_or(""),
              R"({"baf449a3a015f97b":"Built-in Retina Display + DELL U2723QE","c56b841824fb0660":"Built-in Retina Display"})");
    EXPECT_FALSE(dp::currentLabel().empty());
}

} // namespace
