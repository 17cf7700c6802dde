// Which accessories charge: the system's flag and a USB device on this Mac
// that is the same accessory, told apart by distinctive words.
#include <gtest/gtest.h>

#include "Orvelline/battery/DeviceCharging.hpp"
#include "platform/power/PowerSources.hpp"

using namespace orv;
using Words = std::set<std::string>;

namespace {

BTDevice usbAccessory(std::string name, std::optional<int> main) {
    BTDevice d;
    d.name = std::move(name);
    d.main = main;
    return d;
}

std::vector<bool> chargingFlags(const std::vector<BTDevice>& ds) {
    std::vector<bool> out;
    for (const auto& d : ds) out.push_back(d.charging);
    return out;
}

} // namespace

TEST(DeviceCharging, DistinctiveWords) {
    const std::pair<std::string, Words> cases[] = {
        {"DJI Mic 3 TX-a1b2c3", {"dji", "mic", "tx", "a1b2c3"}},
        {"Wireles Mic Tx", {"mic", "tx"}},
        {"4-Port USB 2.0 Hub", {}},
        {"WH-1000XM6", {"wh", "1000xm6"}},
        {"Test User\u2019s Kopfh\u00F6rer \u00DCBER", {"test", "user", "kopfh\u00F6rer", "\u00FCber"}},
        {"The Wireless Bluetooth Audio Receiver Inc.", {}},
    };
    for (const auto& [name, words] : cases) EXPECT_EQ(DeviceCharging::words(name), words) << name;
    EXPECT_EQ(DeviceCharging::genericWords().size(), 19u);
}

TEST(DeviceCharging, SameAccessoryByTwoSharedWords) {
    const struct {
        const char *bluetooth, *usb;
        bool same;
    } cases[] = {
        {"DJI Mic 3 TX-a1b2c3", "Wireles Mic Tx", true},
        {"DJI Mic 3 RX", "Wireles Mic Tx", false}, // only "mic"
        {"WH-1000XM6", "Wireles Mic Tx", false},
        {"DJI Mic 3 TX-a1b2c3", "4-Port USB 2.0 Hub", false},
        {"Magic Keyboard", "MAGIC KEYBOARD", true},
        {"Magic Mouse", "USB Hub", false},
    };
    for (const auto& c : cases) EXPECT_EQ(DeviceCharging::sameDevice(c.bluetooth, c.usb), c.same) << c.bluetooth << " / " << c.usb;
}

TEST(DeviceCharging, TheChargingRule) {
    const struct {
        bool reports;
        std::optional<int> level;
        bool onUSB, charging;
    } cases[] = {
        {false, 30, true, true},   {false, 99, true, true},           {false, 100, true, false},
        {false, 30, false, false}, {false, std::nullopt, true, false}, {true, std::nullopt, false, true},
        {true, 100, true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceCharging::isCharging(c.reports, c.level, c.onUSB), c.charging)
            << c.reports << " " << c.level.value_or(-1) << " " << c.onUSB;
}

TEST(DeviceCharging, MarksEveryDeviceAfresh) {
    using DeviceCharging::mark;
    const std::vector<BTDevice> two = {usbAccessory("DJI Mic 3 TX-aaa111", 50), usbAccessory("DJI Mic 3 TX-bbb222", 60)};
    EXPECT_EQ(chargingFlags(mark(two, {}, {"Wireles Mic Tx"})), (std::vector<bool>{false, false}))
        << "more matches than devices of that name on USB marks none";
    EXPECT_EQ(chargingFlags(mark(two, {}, {"Wireles Mic Tx", "Wireles Mic Tx"})), (std::vector<bool>{true, true}));
    EXPECT_EQ(chargingFlags(mark(two, {"DJI Mic 3 TX-bbb222"}, {"Wireles Mic Tx"})), (std::vector<bool>{false, true}));

    BTDevice wasCharging = usbAccessory("Magic Mouse", 40);
    wasCharging.charging = true;
    BTDevice silent = usbAccessory("Magic Keyboard", std::nullopt);
    BTDevice earbuds = usbAccessory("Test User\u2019s AirPods", std::nullopt);
    earbuds.left = 100;
    earbuds.right = 70;
    const auto marked = mark({wasCharging, silent, earbuds}, {"test user's airpods"}, {"MAGIC KEYBOARD", "USB 2.0 Hub"});
    EXPECT_EQ(chargingFlags(marked), (std::vector<bool>{false, false, true}))
        << "an earlier flag is replaced; on USB without a level is not charging; the flag matches across apostrophes";
    EXPECT_EQ(mark({earbuds}, {}, {"Test User AirPods"})[0].charging, true) << "on USB below 100 by its lower earbud";
}

TEST(DeviceCharging, TheSimulatedMacListsItsUSBDevices) {
    namespace power = platform::power;
    struct PutBack {
        ~PutBack() { (void)power::detachAllUSB(); }
    } putBack;
    EXPECT_TRUE(DeviceCharging::usbProductNames().empty()) << "the simulated laptop starts with none";
    ASSERT_TRUE(power::attachUSB("Wireles Mic Tx"));
    ASSERT_TRUE(power::attachUSB("Magic Keyboard"));
    ASSERT_TRUE(power::attachUSB("Wireles Mic Tx"));
    EXPECT_EQ(DeviceCharging::usbProductNames(), (std::vector<std::string>{"Wireles Mic Tx", "Magic Keyboard", "Wireles Mic Tx"}));
    ASSERT_TRUE(power::detachUSB("Wireles Mic Tx"));
    EXPECT_EQ(DeviceCharging::usbProductNames(), (std::vector<std::string>{"Magic Keyboard", "Wireles Mic Tx"})) << "one of a pair";
    EXPECT_FALSE(power::detachUSB("DJI Mic 3 RX"));
    ASSERT_TRUE(power::detachAllUSB());
    EXPECT_TRUE(DeviceCharging::usbProductNames().empty());
}

TEST(DeviceCharging, SelfTestPassesInItsOrder) {
    std::vector<std::pair<bool, std::string>> lines;
    DeviceCharging::selfTest([&](bool ok, const std::string& label) { lines.emplace_back(ok, label); });
    ASSERT_EQ(lines.size(), 13u);
    for (const auto& [ok, label] : lines) EXPECT_TRUE(ok) << label;
    EXPECT_EQ(lines.front().second,
              "device charging: the DJI Mic 3 on USB (\"Wireles Mic Tx\") is the same device as its Bluetooth name");
    EXPECT_EQ(lines.back().second, "macOS's flag matches across a curly and a straight apostrophe");
}
