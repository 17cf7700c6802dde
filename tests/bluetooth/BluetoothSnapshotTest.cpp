// One Bluetooth reading parsed from the system report's Bluetooth section
// and the battery readers' entries.
#include <gtest/gtest.h>

#include "Orvelline/bluetooth/BluetoothSnapshot.hpp"

using namespace orv;
using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

namespace {

Value snapshotPeer(const std::string& address, const std::optional<std::string>& minor = std::nullopt) {
    ValueDict p{{"device_address", Value(address)}};
    if (minor) p["device_minorType"] = Value(*minor);
    return Value(p);
}

// Each device a one-entry dictionary, as the report lists them.
Value snapshotList(const std::vector<std::pair<std::string, Value>>& devices) {
    ValueArray list;
    for (const auto& [name, props] : devices) list.emplace_back(ValueDict{{name, props}});
    return Value(list);
}

ValueDict snapshotReport(const std::string& state, const std::vector<std::pair<std::string, Value>>& connected,
                         const std::vector<std::pair<std::string, Value>>& away = {}) {
    return {{"controller_properties", Value(ValueDict{{"controller_state", Value(state)}})},
            {"device_connected", snapshotList(connected)},
            {"device_not_connected", snapshotList(away)}};
}

std::vector<std::string> namesOf(const std::vector<BTPeer>& peers) {
    std::vector<std::string> out;
    for (const auto& p : peers) out.push_back(p.name);
    return out;
}

} // namespace

TEST(BluetoothSnapshot, PowerAndLists) {
    EXPECT_EQ(BluetoothSnapshot::parse({}, {}), BluetoothSnapshot{}) << "an empty report: power unknown, nothing listed";
    const auto off = BluetoothSnapshot::parse(snapshotReport("attrib_off", {{"Magic Mouse", snapshotPeer("a", "Mouse")}}), {});
    EXPECT_EQ(off.powerOn, false) << "off even with devices listed";
    EXPECT_EQ(BluetoothSnapshot::parse({{"controller_properties", Value("on")}}, {}).powerOn, std::nullopt);

    const auto s = BluetoothSnapshot::parse(
        snapshotReport("attrib_on",
                       {{"Test User\u2019s iPhone", snapshotPeer("01")},
                        {"Magic Mouse", snapshotPeer("02", "Mouse")},
                        {"No Address", Value(ValueDict{{"device_minorType", Value("Mouse")}})},
                        {"Not A Dictionary", Value("x")}},
                       {{"Beats Fit Pro", snapshotPeer("03", "Headphones")}, {"Old iPhone", snapshotPeer("04")}}),
        {});
    EXPECT_EQ(s.powerOn, true);
    EXPECT_EQ(namesOf(s.connected), (std::vector<std::string>{"Magic Mouse", "Test User\u2019s iPhone"}));
    EXPECT_EQ(namesOf(s.accessories()), (std::vector<std::string>{"Magic Mouse"})) << "a phone is no accessory";
    EXPECT_EQ(namesOf(s.paired), (std::vector<std::string>{"Beats Fit Pro"})) << "an away phone is nowhere";
    EXPECT_EQ(s.connected[0].address, "02");
    EXPECT_FALSE(s.paired[0].connected);
}

TEST(BluetoothSnapshot, NamesSortWithoutCaseStably) {
    const auto s = BluetoothSnapshot::parse(
        {{"device_connected", snapshotList({{"beta", snapshotPeer("1", "Mouse")}, {"Alpha", snapshotPeer("2", "Mouse")}})},
         {"device_not_connected", Value("not a list")}},
        {});
    EXPECT_EQ(namesOf(s.connected), (std::vector<std::string>{"Alpha", "beta"}));
    // Two elements naming devices equal but for case keep the report's order.
    ValueArray same{Value(ValueDict{{"mouse", snapshotPeer("1", "Mouse")}}), Value(ValueDict{{"MOUSE", snapshotPeer("2", "Mouse")}})};
    const auto tied = BluetoothSnapshot::parse({{"device_connected", Value(same)}}, {});
    EXPECT_EQ(namesOf(tied.connected), (std::vector<std::string>{"mouse", "MOUSE"}));
}

TEST(BluetoothSnapshot, LevelsComeFromTheBatteryEntries) {
    const auto s = BluetoothSnapshot::parse(
        snapshotReport("attrib_on", {{"AirPods Pro", snapshotPeer("1", "Headphones")},
                                     {"Magic Mouse", snapshotPeer("2", "Mouse")},
                                     {"Beats", snapshotPeer("3", "Headphones")}}),
        {BTDevice{.name = "AirPods Pro", .left = 88, .right = 91, .caseLevel = 60}, BTDevice{.name = "Magic Mouse", .main = 42},
         BTDevice{.name = "Magic Mouse", .main = 99}, BTDevice{.name = "Beats", .caseLevel = 50}});
    ASSERT_EQ(s.connected.size(), 3u);
    const BTPeer &buds = s.connected[0], &beats = s.connected[1], &mouse = s.connected[2];
    EXPECT_EQ(buds.level, 88) << "the lower earbud";
    EXPECT_EQ(buds.budsText(), "L 88% R 91% \u00B7 Case 60%");
    EXPECT_EQ(mouse.level, 42) << "the first entry of a name wins";
    EXPECT_EQ(beats.budsText(), std::nullopt) << "a case level alone";
    EXPECT_EQ(beats.level, std::nullopt);
    BTPeer right = buds;
    right.battery->left.reset();
    right.battery->caseLevel.reset();
    EXPECT_EQ(right.budsText(), "R 91%");
    EXPECT_EQ(mouse.device().category, "Mouse") << "the minor type stands in for a missing category";
    EXPECT_EQ(mouse.symbolName(), "magicmouse");
    const BTPeer bare{.name = "Keys", .address = "4", .minorType = "Keyboard", .connected = true, .level = 30};
    EXPECT_EQ(bare.device().main, 30);
    EXPECT_EQ(bare.device().category, "Keyboard");
}

TEST(BluetoothSnapshot, TheBarShowsTheTwoLowest) {
    auto withLevels = [](const std::vector<std::pair<std::string, std::optional<int>>>& levels) {
        BluetoothSnapshot s;
        s.powerOn = true;
        for (const auto& [name, level] : levels)
            s.connected.push_back({.name = name, .address = name, .minorType = "Mouse", .connected = true, .level = level});
        s.connected.push_back({.name = "Phone", .address = "p", .connected = true, .level = 1});
        return s.barDevices();
    };
    auto levelsOf = [](const BluetoothSnapshot::Bar& bar) {
        std::vector<std::optional<int>> out;
        for (const auto& p : bar.shown) out.push_back(p.level);
        return out;
    };
    const auto three = withLevels({{"A", 70}, {"B", 42}, {"C", 88}});
    EXPECT_EQ(levelsOf(three), (std::vector<std::optional<int>>{42, 70}));
    EXPECT_EQ(three.more, 1);
    const auto two = withLevels({{"A", std::nullopt}, {"B", 42}});
    EXPECT_EQ(levelsOf(two), (std::vector<std::optional<int>>{42, std::nullopt})) << "no level comes last";
    EXPECT_EQ(two.more, 0);
}
