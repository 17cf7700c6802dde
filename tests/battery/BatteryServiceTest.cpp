// The Mac battery reader against the simulated Mac's power sources and
// smart-battery registry entry.
#include <gtest/gtest.h>

#include "Orvelline/battery/BatteryService.hpp"
#include "platform/power/PowerSources.hpp"

using namespace orv;
namespace power = platform::power;
using platform::Value;
using platform::ValueDict;

namespace {

class MacReader : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(power::reset()); }
    void TearDown() override { (void)power::reset(); }

    static void onlySource(power::Source s) { ASSERT_TRUE(power::setSources(power::Sources{{s}, s.state})); }
    static void registry(const std::string& key, const std::string& json) {
        ASSERT_TRUE(power::setRegistryKey(key, Value::fromJsonText(json)));
    }
    static MacBattery read() {
        auto mac = BatteryService::readMac();
        EXPECT_TRUE(mac.has_value());
        return mac.value_or(MacBattery{});
    }
};

} // namespace

TEST_F(MacReader, TheSimulatedLaptopReadsWhole) {
    const MacBattery mac = read();
    EXPECT_EQ(mac.percent, 76);
    EXPECT_FALSE(mac.isPluggedIn);
    EXPECT_FALSE(mac.isCharging);
    EXPECT_EQ(mac.minutesRemaining, 252);
    EXPECT_EQ(mac.cycleCount, 123);
    EXPECT_EQ(mac.healthPercent, 92);
    EXPECT_EQ(mac.condition, "Normal");
    EXPECT_NEAR(mac.temperatureC.value_or(0), 30, 1);
    EXPECT_EQ(mac.designCycles, 1000);
    EXPECT_LT(mac.packWatts.value_or(0), 0) << "the pack drains";
    EXPECT_EQ(mac.adapterWatts, std::nullopt);
    EXPECT_EQ(mac.minutesToFull, std::nullopt);
    EXPECT_FALSE(mac.chargeInhibited());

    ASSERT_TRUE(power::setBattery(40, "charging"));
    const MacBattery plugged = read();
    EXPECT_TRUE(plugged.isCharging && plugged.isPluggedIn);
    EXPECT_EQ(plugged.percent, 40);
    EXPECT_EQ(plugged.minutesRemaining, std::nullopt) << "on AC power the estimate is -2";
    EXPECT_EQ(plugged.adapterWatts, 96);
    EXPECT_GT(plugged.packWatts.value_or(0), 0);
    EXPECT_TRUE(plugged.minutesToFull.has_value());
    EXPECT_TRUE(plugged.timeRow().has_value());

    ASSERT_TRUE(power::setBattery(40, "draining"));
    ASSERT_TRUE(power::setEstimate(std::nullopt));
    EXPECT_EQ(read().minutesRemaining, std::nullopt) << "still estimating is absent, never 0";
    ASSERT_TRUE(power::setLowPowerMode(true));
    EXPECT_TRUE(read().lowPowerMode);

    ASSERT_TRUE(power::setPreset("none"));
    EXPECT_EQ(BatteryService::readMac(), std::nullopt) << "a desktop has no battery";
    ASSERT_TRUE(power::setPreset("noinfo"));
    EXPECT_EQ(BatteryService::readMac(), std::nullopt);
}

TEST_F(MacReader, PowerSourcesItSkipsAndScales) {
    power::Source ups, battery, untyped, scaled;
    ups.type = "UPS";
    ups.currentCapacity = 10;
    battery.currentCapacity = 55;
    ASSERT_TRUE(power::setSources(power::Sources{{ups, battery}, std::string(power::kBatteryPower)}));
    EXPECT_EQ(read().percent, 55) << "a UPS listed first is skipped";

    untyped.type = "";
    untyped.currentCapacity = 37;
    untyped.maxCapacity.reset();
    onlySource(untyped);
    EXPECT_EQ(read().percent, 37) << "no type counts as the battery, no maximum as 100";

    for (auto [current, max, percent] : {std::tuple{2500, 5000, 50}, {4999, 5000, 100}, {6000, 5000, 100}, {1, 200, 1}}) {
        scaled.currentCapacity = current;
        scaled.maxCapacity = max;
        onlySource(scaled);
        EXPECT_EQ(read().percent, percent) << current << " of " << max;
    }
    scaled.maxCapacity = 0;
    onlySource(scaled);
    EXPECT_EQ(BatteryService::readMac(), std::nullopt) << "a maximum below 1 is no battery";
}

TEST_F(MacReader, RegistryKeysAndTheirConversions) {
    ASSERT_TRUE(power::setBattery(40, "charging"));
    const struct {
        const char* toFull;
        std::optional<int64_t> minutes;
    } toFull[] = {{"65535", std::nullopt}, {"0", std::nullopt}, {"1440", std::nullopt}, {"1439", 1439}, {"1", 1}};
    for (const auto& c : toFull) {
        registry("AvgTimeToFull", c.toFull);
        EXPECT_EQ(read().minutesToFull, c.minutes) << c.toFull;
    }
    ASSERT_TRUE(power::setBattery(40, "held"));
    EXPECT_EQ(read().minutesToFull, std::nullopt) << "never read while not charging";

    registry("AppleRawMaxCapacity", "5200");
    EXPECT_EQ(read().healthPercent, 100);
    registry("AppleRawMaxCapacity", "4600");
    EXPECT_EQ(read().healthPercent, 92);
    registry("DesignCapacity", "0");
    EXPECT_EQ(read().healthPercent, std::nullopt);

    registry("Amperage", "-1500");
    registry("Voltage", "12000");
    EXPECT_EQ(read().packWatts, -18.0);
    registry("Voltage", "0");
    EXPECT_EQ(read().packWatts, std::nullopt);

    registry("AppleRawAdapterDetails", R"([{"Watts": 0}, {"Name": "none"}, {"Watts": 96}])");
    EXPECT_EQ(read().adapterWatts, 96);
    registry("AppleRawAdapterDetails", R"({"Watts": 30})");
    EXPECT_EQ(read().adapterWatts, 30);
    registry("AppleRawAdapterDetails", R"("96W")");
    EXPECT_EQ(read().adapterWatts, std::nullopt);

    registry("ChargerData", R"({"NotChargingReason": 16777216, "ChargerInhibitReason": 0, "TimeChargingThermallyLimited": 5})");
    MacBattery held = read();
    EXPECT_EQ(held.notChargingReason, 16777216);
    EXPECT_EQ(held.chargerInhibitReason, std::nullopt) << "a reason 0 is absent";
    EXPECT_TRUE(held.chargeInhibited());
    EXPECT_TRUE(held.chargeThermallyLimited);

    registry("PermanentFailureStatus", "3");
    registry("PowerTelemetryData", R"({"SystemCurrentIn": 2000, "SystemVoltageIn": 20000, "SystemLoad": 0})");
    ASSERT_TRUE(power::setRegistryKey("Temperature", std::nullopt));
    held = read();
    EXPECT_EQ(held.condition, "Service recommended");
    EXPECT_EQ(held.inputWatts, 40.0);
    EXPECT_EQ(held.systemWatts, std::nullopt) << "a load below 1 mW is none";
    EXPECT_EQ(held.temperatureC, std::nullopt);
}

TEST_F(MacReader, EachRegistryFailureLeavesThePowerSourceFieldsOnly) {
    ASSERT_TRUE(power::setBattery(40, "charging"));
    ASSERT_TRUE(power::setLowPowerMode(true));
    MacBattery only{.percent = 40, .isCharging = true, .isPluggedIn = true, .lowPowerMode = true};
    for (const char* mode : {"none", "fails", "notdict"}) {
        ASSERT_TRUE(power::setRegistryMode(mode));
        EXPECT_EQ(BatteryService::readMac(), only) << mode;
    }
    ASSERT_TRUE(power::resetRegistry());
    EXPECT_NE(BatteryService::readMac(), only);
}

TEST(BatteryNumbers, IntValueKeepsTheKindsApart) {
    const struct {
        Value v;
        std::optional<int64_t> n;
    } cases[] = {
        {Value("42"), 42},   {Value("+7"), 7},    {Value("-3"), -3},          {Value::numberInt(77), 77},
        {Value(int64_t(5)), 5}, {Value(2.5), 3},  {Value(-2.5), -3},          {Value::numberReal(2.5), 2},
        {Value::numberReal(-2.9), -2},            {Value(" 4"), std::nullopt}, {Value("4a"), std::nullopt},
        {Value("+"), std::nullopt},               {Value(""), std::nullopt},   {Value("eighty"), std::nullopt},
        {Value(true), std::nullopt},              {Value(1e30), std::nullopt}, {Value(std::nan("")), std::nullopt},
        {Value::numberReal(-1e300), std::nullopt}, {Value("99999999999999999999"), std::nullopt},
        {Value(ValueDict{}), std::nullopt},       {Value(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(BatteryService::intValue(&c.v), c.n) << c.v.describe();
    EXPECT_EQ(BatteryService::intValue(nullptr), std::nullopt);
}

TEST(BatteryNumbers, NestedIntLooksOneDictionaryDown) {
    const ValueDict props{{"Amperage", Value::numberInt(0)},
                          {"ChargerData", ValueDict{{"NotChargingReason", Value::numberInt(16777216)}}}};
    EXPECT_EQ(BatteryService::nestedInt(props, "ChargerData", "NotChargingReason"), 16777216);
    EXPECT_EQ(BatteryService::nestedInt(props, "ChargerData", "ChargerInhibitReason"), std::nullopt);
    EXPECT_EQ(BatteryService::nestedInt(props, "NoSuchDict", "NotChargingReason"), std::nullopt);
    EXPECT_EQ(BatteryService::nestedInt(props, "Amperage", "NotChargingReason"), std::nullopt);
    for (auto [seconds, minutes] : {std::pair{-1.0, std::optional<int64_t>()}, {-2.0, {}}, {0.0, {}}, {59.0, 0}, {15120.0, 252}})
        EXPECT_EQ(BatteryService::estimateMinutes(seconds), minutes) << seconds;
}
