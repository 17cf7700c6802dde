// The accessory readers: HID entries and power-source descriptions parsed,
// the four sources merged with their precedence, the source lines, and a
// merged read of the simulated Mac, which remembers levels and logs its
// diagnostic lines only while the framework reader is armed.
#include <unistd.h>

#include <gtest/gtest.h>

#include "Orvelline/battery/BTFrameworkLevels.hpp"
#include "Orvelline/battery/BatterySelfTest.hpp"
#include "Orvelline/battery/BatteryService.hpp"
#include "Orvelline/battery/BluetoothProbe.hpp"
#include "Orvelline/battery/LastLevels.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "platform/bluetooth/Bluetooth.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/runloop/Queue.hpp"

using namespace orv;
namespace BS = orv::BatteryService;
namespace bt = platform::bluetooth;
using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

namespace {

BTDevice dev(std::string name, std::optional<int> main, std::optional<int> left = {}, std::optional<int> right = {},
             std::optional<int> caseLevel = {}) {
    BTDevice d;
    d.name = std::move(name);
    d.main = main;
    d.left = left;
    d.right = right;
    d.caseLevel = caseLevel;
    return d;
}

std::vector<std::string> names(const std::vector<BTDevice>& devices) {
    std::vector<std::string> out;
    for (const auto& d : devices) out.push_back(d.name);
    return out;
}

const BTDevice* find(const std::vector<BTDevice>& devices, const std::string& name) {
    for (const auto& d : devices)
        if (d.name == name) return &d;
    return nullptr;
}

} // namespace

TEST(AccessoryReaders, HIDEntries) {
    const struct {
        const char* what;
        ValueDict entry;
        std::optional<BTDevice> want;
    } cases[] = {
        {"earbuds: no combined main",
         {{"Product", "AirPods Pro"}, {"BatteryPercentLeft", 88}, {"BatteryPercentRight", 91},
          {"BatteryPercentCase", 64}, {"BatteryPercentCombined", 89}},
         dev("AirPods Pro", {}, 88, 91, 64)},
        {"nested level", {{"Product", "Magic Trackpad"}, {"HIDEventServiceProperties", ValueDict{{"BatteryPercent", 37}}}},
         dev("Magic Trackpad", 37)},
        {"the top level wins over the nested one",
         {{"Product", "Pad"}, {"BatteryPercent", "12"}, {"HIDEventServiceProperties", ValueDict{{"BatteryPercent", 37}}}},
         dev("Pad", 12)},
        {"number object", {{"Product", "Magic Mouse"}, {"BatteryPercent", Value::numberInt(42)}}, dev("Magic Mouse", 42)},
        {"combined as main", {{"Product", "Headset"}, {"BatteryPercentCombined", 70}}, dev("Headset", 70)},
        {"the address names it", {{"DeviceAddress", "aa-bb"}, {"Product", 5}, {"BatteryPercent", 9}}, dev("aa-bb", 9)},
        {"nameless", {{"BatteryPercent", 9}}, dev("Bluetooth device", 9)},
        {"the built-in top case",
         {{"Product", "Apple Internal Keyboard / Trackpad"}, {"Built-In", true}, {"ColorID", 7}}, std::nullopt},
        {"empty", {}, std::nullopt},
        {"a nested value that is not a dictionary", {{"Product", "X"}, {"HIDEventServiceProperties", 40}}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(BS::parseHIDDevice(c.entry), c.want) << c.what;
    EXPECT_EQ(BS::parseHIDDevice(cases[0].entry)->wearableLevel(), 88);
}

TEST(AccessoryReaders, PowerSourceDescriptions) {
    const auto source = [](std::string name, Value current, ValueDict more = {}) {
        ValueDict d{{"Type", "Accessory Source"}, {"Name", std::move(name)}, {"Current Capacity", std::move(current)}};
        for (auto& [k, v] : more) d[k] = v;
        return d;
    };
    const auto parts = [](bool left, bool right) {
        return ValueArray{ValueDict{{"Part Identifier", "Left"}, {"Is Charging", left}},
                          ValueDict{{"Part Identifier", "Right"}, {"Is Charging", right}}};
    };
    BTDevice mic = dev("DJI Mic 3 TX-a1b2c3", 70);
    mic.category = "Headset";
    BTDevice right = dev("Buds", 90);
    right.charging = true;
    right.inCasePart = "Right";
    BTDevice both = dev("Buds", 90);
    both.charging = true;
    const struct {
        const char* what;
        ValueDict description;
        std::optional<BTDevice> want;
    } cases[] = {
        {"the microphone transmitter",
         source("DJI Mic 3 TX-a1b2c3", Value::numberInt(70),
                {{"Max Capacity", 100}, {"Is Present", true}, {"Transport Type", "Bluetooth LE"},
                 {"Accessory Category", "Headset"}}),
         mic},
        {"the Mac's own battery",
         {{"Type", "InternalBattery"}, {"Name", "InternalBattery-0"}, {"Current Capacity", 80}}, std::nullopt},
        {"no longer present", source("Gone", 50, {{"Is Present", false}}), std::nullopt},
        {"presence that is not a Boolean keeps it", source("Here", 50, {{"Is Present", 0}}), dev("Here", 50)},
        {"an empty name", source("", 50), std::nullopt},
        {"no charge", {{"Type", "Accessory Source"}, {"Name", "X"}}, std::nullopt},
        {"1 of 3", source("Third", 1, {{"Max Capacity", 3}}), dev("Third", 33)},
        {"a half rounds away from zero", source("Quarter", 1, {{"Max Capacity", 200}}), dev("Quarter", 1)},
        {"150 with no maximum", source("Over", 150), dev("Over", 100)},
        {"a maximum of 0", source("Flat", 1, {{"Max Capacity", 0}}), std::nullopt},
        {"one part charging names it", source("Buds", 90, {{"Combined Parts", parts(false, true)}}), right},
        {"both parts charging name neither", source("Buds", 90, {{"Is Charging", true}, {"Combined Parts", parts(true, true)}}),
         both},
        {"three parts are not a pair",
         source("Buds", 90, {{"Combined Parts", ValueArray{ValueDict{{"Part Identifier", "Left"}, {"Is Charging", true}},
                                                           ValueDict{}, ValueDict{}}}}),
         dev("Buds", 90)},
    };
    for (const auto& c : cases) EXPECT_EQ(BS::parsePowerSourceAccessory(c.description), c.want) << c.what;
}

TEST(AccessoryReaders, MergePrecedence) {
    const BTDevice silent = dev("X", {});
    const struct {
        const char* what;
        std::vector<BTDevice> hid, accps, framework, profiler;
        std::optional<int> main;
    } cases[] = {
        {"the report beats the power sources", {}, {dev("X", 40)}, {}, {dev("X", 55)}, 55},
        {"the power sources beat the registry", {dev("X", 20)}, {dev("X", 40)}, {}, {}, 40},
        {"the framework does not replace the registry", {dev("X", 20)}, {}, {dev("X", 30)}, {}, 20},
        {"a level-less report keeps the framework's level", {}, {}, {dev("X", 30)}, {silent}, 30},
        {"the framework fills a level-less registry entry", {silent}, {}, {dev("X", 30)}, {}, 30},
        {"a later registry entry of one name replaces the earlier", {dev("X", 10), dev("X", 11)}, {}, {}, {}, 11},
        {"a level-less report over nothing is kept", {}, {}, {}, {silent}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto merged = BS::merge(c.hid, c.accps, c.framework, c.profiler);
        ASSERT_EQ(merged.size(), 1u) << c.what;
        EXPECT_EQ(merged[0].main, c.main) << c.what;
    }
    const std::vector<BTDevice> hid = {dev("b", 1), dev("a", 2)}, accps = {dev("c", 3)},
                                framework = {dev("a", 4), dev("d", 5)}, profiler = {dev("B", 6), dev("e", {})};
    EXPECT_EQ(names(BS::merge(hid, accps, framework, profiler)), (std::vector<std::string>{"B", "a", "b", "c", "d", "e"}))
        << "every name once, case-sensitive name order";
    EXPECT_TRUE(BS::merge({}, {}, {}, {}).empty());
}

TEST(AccessoryReaders, SourceLines) {
    const std::vector<BTDevice> framework = {dev("Mic", 64)}, profiler = {dev("Mic", {})};
    EXPECT_EQ(BS::sourceLine("Mic", {}, {}, framework, profiler), "profiler none, framework 64%, hid none, powersrc none");
    EXPECT_EQ(BS::sourceLine("Mic", {}, {}, {}, profiler), "profiler none, framework none, hid none, powersrc none");
    EXPECT_EQ(BS::sourceLine("Buds", {dev("Buds", {}, 1, 2, 3)}, {dev("Buds", 4)}, {}, {dev("Buds", {}, 5, 6)}),
              "profiler L 5% R 6%, framework none, hid L 1% R 2% Case 3%, powersrc 4%");
    EXPECT_EQ(BS::sourceLine("Mic", {dev("mic", 1)}, {}, {}, {}), "profiler none, framework none, hid none, powersrc none")
        << "names compare exactly";
}

TEST(AccessoryReaders, ToolOutputReaders) {
    namespace ST = BatterySelfTest;
    EXPECT_EQ(ST::percentIn("Now drawing from 'AC Power'\n -InternalBattery-0 (id=1)\t87%; charging; 1:02 remaining"), 87);
    EXPECT_EQ(ST::percentIn("Now drawing from 'AC Power'\n% no digits %"), std::nullopt);
    const std::string report = "      Charge Information:\n          State of Charge (%): 76\n"
                               "          Cycle Count: 123\n          Maximum Capacity:   91 %\n"
                               "          Condition: Normal\n          Cycle Count Later: 9\n";
    EXPECT_EQ(ST::grab(report, "Maximum Capacity"), 91);
    EXPECT_EQ(ST::grab(report, "State of Charge (%)"), 76);
    EXPECT_EQ(ST::grab(report, "Cycle Count"), 123) << "the first line holding the key";
    EXPECT_EQ(ST::grab(report, "Full Charge Capacity"), std::nullopt);
    EXPECT_EQ(ST::grab(report, "Condition"), std::nullopt);
    EXPECT_EQ(ST::grab("Cycle Count 12", "Cycle Count"), std::nullopt) << "no colon";
}

// The simulated Mac read whole: the registry's and the power sources' own
// lists, the merge, and what a read leaves behind.
class MergedReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        BS::resetProbeForTests();
        BS::resetPowerSourceLookupForTests();
        BTFrameworkLevels::resetForTesting();
        EventLog::forgetRepeatsForTests();
        mark_ = "accessory-readers-test " + std::to_string(::getpid()) + "." + std::to_string(++marks_);
        EventLog::record("test.mark", mark_);
    }
    void TearDown() override {
        bt::setSourcesByTypeLookupFails(false);
        BS::resetPowerSourceLookupForTests();
        BTFrameworkLevels::resetForTesting();
        BS::resetProbeForTests();
        EventLog::forgetRepeatsForTests();
    }
    // This test's lines of the shared event log holding `text`.
    int logged(const std::string& text) {
        EventLog::q().sync([] {});
        const std::string all = EventLog::dump();
        const size_t from = all.rfind(mark_);
        const std::string log = from == std::string::npos ? all : all.substr(from);
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
    static bool remembers() { return platform::Defaults::standard().get(LastLevels::key).has_value(); }

    std::string mark_;
    static inline int marks_ = 0;
};

TEST_F(MergedReadTest, TheSimulatedMacsSourcesAndTheirMerge) {
    const auto hid = bt::hidEventServices();
    ASSERT_EQ(hid.size(), 3u) << "the built-in decoy, the mouse and the keyboard";
    EXPECT_EQ(names(BS::readBluetoothViaRegistry()), (std::vector<std::string>{"Magic Keyboard", "Magic Mouse"}));

    bt::Device pods = bt::state().devices[0];
    pods.part = "Left";
    pods.category = "Headset";
    ASSERT_TRUE(bt::putDevice(pods));
    const auto sources = BS::readAccessoryPowerSources();
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].main, 80) << "the lower earbud";
    EXPECT_EQ(sources[0].inCasePart, "Left");
    EXPECT_EQ(sources[0].category, "Headset");

    const auto merged = BS::readBluetooth(0);
    EXPECT_EQ(names(merged), (std::vector<std::string>{"DJI Mic 3 TX-bbc205", "Magic Keyboard", "Magic Mouse",
                                                       "Test User\u2019s AirPods Pro 3"}));
    const BTDevice* buds = find(merged, pods.name);
    ASSERT_NE(buds, nullptr);
    EXPECT_EQ(buds->left, 80) << "the report's levels win";
    EXPECT_TRUE(buds->inCase && buds->charging && buds->connected);
    EXPECT_EQ(buds->inCasePart, "Left") << "the power source's one earbud";
    EXPECT_FALSE(remembers()) << "a read outside the running app remembers nothing";
    EXPECT_EQ(logged("battery.source "), 0);
    EXPECT_EQ(logged("battery.link "), 0);
}

TEST_F(MergedReadTest, NothingReportedGivesAnEmptyListAndRemembersNothing) {
    for (const auto& d : bt::state().devices) ASSERT_TRUE(bt::removeDevice(d.name));
    BTFrameworkLevels::setArmed(true);
    EXPECT_TRUE(BS::readBluetooth(0).empty());
    EXPECT_FALSE(remembers());
    EXPECT_EQ(logged("battery.source "), 0);
}

TEST_F(MergedReadTest, AFailedLookupLeavesThePowerSourcesOutForGood) {
    bt::setSourcesByTypeLookupFails(true);
    EXPECT_TRUE(BS::readAccessoryPowerSources().empty());
    bt::setSourcesByTypeLookupFails(false);
    EXPECT_TRUE(BS::readAccessoryPowerSources().empty()) << "looked up once per process";
    BS::resetPowerSourceLookupForTests();
    EXPECT_EQ(BS::readAccessoryPowerSources().size(), 1u);
}

TEST_F(MergedReadTest, WhileArmedAReadRemembersAndLogsEachChangeOnce) {
    BTFrameworkLevels::setArmed(true);
    const auto first = BS::readBluetooth(0);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(remembers());
    EXPECT_EQ(logged("battery.source Magic Mouse  profiler 55%, framework none, hid 55%, powersrc none"), 1);
    EXPECT_EQ(logged("battery.link Magic Mouse  connected"), 1);
    (void)BS::readBluetooth(0);
    EXPECT_EQ(logged("battery.source Magic Mouse "), 1) << "an unchanged line is not written again";

    bt::Device pods = bt::state().devices[0];
    pods.connected = false;
    ASSERT_TRUE(bt::putDevice(pods));
    const auto away = BS::readBluetooth(0);
    const BTDevice* buds = find(away, pods.name);
    ASSERT_NE(buds, nullptr) << "the power source still holds its last reading";
    EXPECT_FALSE(buds->connected);
    EXPECT_EQ(buds->main, 80);
    EXPECT_EQ(logged("battery.link " + pods.name + "  not connected (macOS's last reading)"), 1);
}
