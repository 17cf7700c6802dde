// The Bluetooth framework's levels: the permission and its cache on virtual
// time, reading armed and disarmed, allowed and refused, the rows the verb
// reports, and the one-time prompt answered by the person.
#include <gtest/gtest.h>

#include "Orvelline/battery/BTFrameworkLevels.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "platform/bluetooth/Bluetooth.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "tests/support/Patience.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
namespace FL = orv::BTFrameworkLevels;
namespace bt = platform::bluetooth;
namespace privacy = platform::privacy;
using platform::Value;
using platform::ValueDict;

namespace {

constexpr const char* kClient = "com.zentrova.orvelline.tests";

class FrameworkLevelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FL::resetForTesting();
        privacy::setIdentityForTests(kClient);
    }
    void TearDown() override {
        FL::resetForTesting();
        privacy::setIdentityForTests(std::nullopt);
    }
    static int statCount(const std::string& id) {
        for (const auto& s : Stats::snapshot())
            if (s.id == id) return s.count;
        return 0;
    }
    static int bluetoothPrompts() {
        int n = 0;
        for (const auto& p : privacy::prompts()) n += p.service == privacy::Service::Bluetooth;
        return n;
    }
    static bool pumpUntil(const std::function<bool()>& done) {
        for (orvtest::Patience patience; patience.left();) {
            if (done()) return true;
            platform::MainLoop::runFor(0.01);
        }
        return done();
    }
};

const ValueDict& row(const ValueDict& report, size_t i) {
    return *report.at("devices").asArray()->at(i).asDictionary();
}

} // namespace

TEST_F(FrameworkLevelsTest, ThePermissionTextFollowsTheGrantsOrTheScript) {
    EXPECT_EQ(FL::authorizationText(true), "not asked yet") << "no record";
    ASSERT_TRUE(privacy::revoke(privacy::Service::Bluetooth, kClient));
    EXPECT_EQ(FL::authorizationText(true), "denied");
    ASSERT_TRUE(privacy::grant(privacy::Service::Bluetooth, kClient));
    EXPECT_EQ(FL::authorizationText(true), "allowed");
    for (auto [scripted, text] : {std::pair{1, "restricted"}, {2, "denied"}, {0, "not asked yet"}, {7, "unknown"},
                                  {-1, "unknown"}}) {
        ASSERT_TRUE(bt::setAuthorization(scripted));
        EXPECT_EQ(FL::authorizationText(true), text) << scripted;
    }
    ASSERT_TRUE(bt::setAuthorization(std::nullopt));
    EXPECT_EQ(FL::authorizationText(true), "allowed");
}

TEST_F(FrameworkLevelsTest, ThePermissionIsCachedForAMinute) {
    orvtest::VirtualTime time;
    EXPECT_EQ(FL::authorizationText(false), "not asked yet");
    ASSERT_TRUE(privacy::grant(privacy::Service::Bluetooth, kClient));
    platform::Clock::advance(10);
    EXPECT_EQ(FL::authorizationText(false), "not asked yet") << "still the cached text";
    EXPECT_EQ(FL::liveChecks(), 1);
    platform::Clock::advance(51);
    EXPECT_EQ(FL::authorizationText(false), "allowed");
    EXPECT_EQ(FL::liveChecks(), 2);
    EXPECT_EQ(FL::authorizationText(true), "allowed");
    EXPECT_EQ(FL::liveChecks(), 3) << "a fresh read bypasses the cache";
    FL::authorizationChanged();
    (void)FL::authorizationText(false);
    EXPECT_EQ(FL::liveChecks(), 4) << "a change drops the cache";
}

TEST_F(FrameworkLevelsTest, DisarmedOrRefusedReadsTouchNoDevice) {
    ASSERT_TRUE(privacy::grant(privacy::Service::Bluetooth, kClient));
    ValueDict report = FL::report();
    EXPECT_EQ(report.at("readAt").asString(), "never");
    EXPECT_EQ(report.at("authorization").asString(), "not checked");

    EXPECT_TRUE(FL::read().empty()) << "not armed";
    EXPECT_EQ(FL::report(), report) << "and nothing changed";
    EXPECT_EQ(FL::liveChecks(), 0);

    FL::setArmed(true);
    ASSERT_TRUE(privacy::revoke(privacy::Service::Bluetooth, kClient));
    EXPECT_TRUE(FL::read().empty());
    report = FL::report();
    EXPECT_NE(report.at("readAt").asString(), "never") << "the refusal is recorded";
    EXPECT_EQ(report.at("authorization").asString(), "denied");
    EXPECT_TRUE(report.at("devices").asArray()->empty());
    EXPECT_EQ(FL::rowHint(), "Bluetooth access for Orvelline is off in Privacy & Security");
}

TEST_F(FrameworkLevelsTest, AnAllowedReadAsksOnlyIntegerGettersOfConnectedDevices) {
    ASSERT_TRUE(privacy::grant(privacy::Service::Bluetooth, kClient));
    bt::Device buds;
    buds.name = "Desk Buds";
    buds.address = "02:00:00:00:00:01";
    buds.sources = {"framework"};
    buds.answers = {{"batteryPercentLeft", 80}, {"batteryPercentRight", 90}, {"batteryPercentCase", std::nullopt}};
    bt::Device away = buds;
    away.name = "Away Buds";
    away.connected = false;
    bt::Device odd = buds;
    odd.name = "Odd Thing";
    odd.frameworkClass = bt::stringClass; // none of the battery getters exist on it
    for (const auto& d : {buds, away, odd}) ASSERT_TRUE(bt::putDevice(d));

    FL::setArmed(true);
    const auto devices = FL::read();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].name, "DJI Mic 3 TX-bbc205") << "the framework's order, not sorted";
    EXPECT_EQ(devices[0].main, 64);
    EXPECT_EQ(devices[1].name, "Desk Buds");
    EXPECT_EQ(devices[1].left, 80);
    EXPECT_EQ(devices[1].right, 90);
    EXPECT_EQ(devices[1].caseLevel, std::nullopt) << "an answer that is not a number";
    EXPECT_EQ(devices[1].main, std::nullopt);

    const ValueDict report = FL::report();
    EXPECT_EQ(report.at("authorization").asString(), "allowed");
    ASSERT_EQ(report.at("devices").asArray()->size(), 3u) << "a row per connected device, levels or not";
    const ValueDict& pods = row(report, 1);
    EXPECT_EQ(pods.at("address").asString(), "02:00:00:00:00:01");
    const ValueDict answered = *pods.at("answered").asDictionary();
    EXPECT_EQ(answered.size(), 7u) << "every battery getter of the device class is asked";
    EXPECT_TRUE(answered.at("batteryPercentCase").isNull());
    EXPECT_TRUE(answered.at("headsetBattery").isNull()) << "no answer scripted";
    EXPECT_EQ(answered.at("batteryPercentLeft").asInteger(), 80);
    EXPECT_TRUE(row(report, 2).at("answered").asDictionary()->empty()) << "a class without the getters";
    EXPECT_EQ(FL::rowHint(), std::nullopt);
}

TEST_F(FrameworkLevelsTest, AReadThatSawNoAnswerYetHintsUnderASilentDevice) {
    FL::setArmed(true);
    EXPECT_TRUE(FL::read().empty());
    BTDevice mic;
    mic.name = "DJI Mic 3 TX";
    const std::string line = mic.detailText();
    const std::string hint = "; allow Bluetooth access when macOS asks, and Orvelline asks the device itself";
    ASSERT_GE(line.size(), hint.size());
    EXPECT_EQ(line.substr(line.size() - hint.size()), hint);
}

TEST_F(FrameworkLevelsTest, AskRaisesThePromptOnceAndHearsTheAnswer) {
    ASSERT_TRUE(privacy::setPromptRule("none"));
    int answers = 0;
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        BluetoothAsker::answered(), platform::Delivery::PostingThread, [&](const platform::Notification&) { ++answers; });
    EXPECT_EQ(BluetoothAsker::answered(), "com.zentrova.orvelline.bluetooth.answered");

    EXPECT_EQ(FL::ask("battery panel opened with a silent device"),
              "prompt raised (battery panel opened with a silent device)");
    EXPECT_EQ(FL::ask("--remote battery ask-bluetooth"), "prompt raised (--remote battery ask-bluetooth)");
    EXPECT_EQ(bluetoothPrompts(), 1) << "one asker while the prompt is open";
    EXPECT_EQ(statCount("battery.bluetooth.ask"), 2);
    EXPECT_EQ(FL::lastAuth(), "not asked yet");
    platform::MainLoop::runFor(0.05);
    EXPECT_EQ(answers, 0) << "an open prompt is no answer";

    (void)FL::authorizationText(false); // cached as not asked
    ASSERT_TRUE(privacy::grant(privacy::Service::Bluetooth, kClient));
    ASSERT_TRUE(platform::DistributedNotificationCenter::defaultCenter().post(platform::notices::privacyWire));
    ASSERT_TRUE(pumpUntil([&] { return answers > 0; }));
    const int checks = FL::liveChecks();
    EXPECT_EQ(FL::authorizationText(false), "allowed") << "the answer dropped the cached text";
    EXPECT_EQ(FL::liveChecks(), checks + 1);
    EXPECT_EQ(FL::ask("again"), "no prompt: Bluetooth access is allowed");
    EXPECT_EQ(statCount("battery.bluetooth.ask"), 2);

    ASSERT_TRUE(privacy::revoke(privacy::Service::Bluetooth, kClient));
    EXPECT_EQ(FL::ask("again"), "no prompt: Bluetooth access is denied");
    EXPECT_EQ(bluetoothPrompts(), 1);
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(FrameworkLevelsTest, APromptRuleAnswersAtOnce) {
    for (auto [rule, after] : {std::pair{"allow", "allowed"}, {"deny", "denied"}}) {
        FL::resetForTesting();
        privacy::reset(privacy::Service::Bluetooth, std::nullopt);
        ASSERT_TRUE(privacy::setPromptRule(rule));
        int answers = 0;
        const auto token = platform::NotificationCenter::defaultCenter().addObserver(
            BluetoothAsker::answered(), platform::Delivery::PostingThread,
            [&](const platform::Notification&) { ++answers; });
        EXPECT_EQ(FL::ask("first"), "prompt raised (first)") << rule;
        ASSERT_TRUE(pumpUntil([&] { return answers == 1; })) << rule;
        EXPECT_EQ(FL::ask("second"), std::string("no prompt: Bluetooth access is ") + after);
        platform::NotificationCenter::defaultCenter().removeObserver(token);
    }
    ASSERT_TRUE(privacy::setPromptRule("none"));
}
