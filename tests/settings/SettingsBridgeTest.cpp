// The settings hooks: what a re-sync after settings from another Mac runs.
#include <gtest/gtest.h>

#include "Orvelline/barstate/SettingsBridge.hpp"

using namespace orv;

namespace {

class SettingsBridgeTest : public ::testing::Test {
protected:
    void TearDown() override {
        SettingsBridge::syncClock = was_[0];
        SettingsBridge::syncWeather = was_[1];
        SettingsBridge::syncBattery = was_[2];
        SettingsBridge::syncMetrics = was_[3];
        SettingsBridge::syncHide = was_[4];
        SettingsBridge::syncCombined = was_[5];
        SettingsBridge::syncBluetooth = was_[6];
    }

private:
    std::function<void()> was_[7] = {SettingsBridge::syncClock,    SettingsBridge::syncWeather,
                                     SettingsBridge::syncBattery,  SettingsBridge::syncMetrics,
                                     SettingsBridge::syncHide,     SettingsBridge::syncCombined,
                                     SettingsBridge::syncBluetooth};
};

// The combined hook re-syncs the combined item and the four readouts it
// stands for; the battery hook adds Bluetooth and Wi-Fi; the curtain last.
TEST_F(SettingsBridgeTest, SyncAllRunsTheCombinedItemFirstAndTheCurtainLast) {
    std::vector<std::string> calls;
    const auto record = [&calls](const char* name) { return [&calls, name] { calls.push_back(name); }; };
    SettingsBridge::syncClock = record("clock");
    SettingsBridge::syncWeather = record("weather");
    SettingsBridge::syncBattery = record("battery");
    SettingsBridge::syncMetrics = record("metrics");
    SettingsBridge::syncHide = record("hide");
    SettingsBridge::syncCombined = record("combined");
    SettingsBridge::syncBluetooth = record("bluetooth");
    SettingsBridge::syncAll();
    EXPECT_EQ(calls, (std::vector<std::string>{"combined", "battery", "hide"}));

    // Before the shell wired anything, it does nothing and does not fail.
    for (auto* hook : {&SettingsBridge::syncBattery, &SettingsBridge::syncHide, &SettingsBridge::syncCombined})
        *hook = nullptr;
    calls.clear();
    SettingsBridge::syncAll();
    EXPECT_TRUE(calls.empty());
}

} // namespace
