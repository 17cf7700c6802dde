// One comparison form of accessory names, and the connection marks, in-case
// marks and away rows decided through it, on fixtures shaped like the system
// report and the merged reading.
#include <gtest/gtest.h>

#include "Orvelline/battery/DeviceConnection.hpp"

using namespace orv;
using platform::Value;
using platform::ValueArray;
using platform::ValueDict;
using Row = DeviceConnection::LastReadingRow;

namespace {

BTDevice awayable(std::string name, std::optional<int> main, bool charging = false, bool connected = true) {
    BTDevice d;
    d.name = std::move(name);
    d.main = main;
    d.charging = charging;
    d.connected = connected;
    return d;
}

const std::string pro3 = "Test User\u2019s AirPods Pro 3";

// The merged reading: two earbud pairs charging in their cases, a charging
// microphone on a cable, a keyboard.
std::vector<BTDevice> sixDevices() {
    return {awayable("AirPods Pro 2", 100, true), awayable("AirPods Pro 2 Case", 63), awayable(pro3, 98, true),
            awayable(pro3 + " Case", 60),         awayable("DJI Mic 3 TX-a1b2c3", 30, true),
            awayable("Magic Keyboard", 80)};
}

ValueDict reportList(const std::vector<std::string>& names) {
    ValueArray list;
    for (const auto& n : names) list.push_back(Value(ValueDict{{n, Value(ValueDict{{"device_address", Value("aa")}})}}));
    return {{"x", Value(list)}};
}

// The system report's Bluetooth section.
ValueDict reportFixture() {
    return {{"controller_properties", Value(ValueDict{{"controller_state", Value("attrib_on")}})},
            {"device_connected", reportList({"Test User\u2019s iPhone", "DJI Mic 3 TX-a1b2c3"}).at("x")},
            {"device_not_connected", reportList({"AirPods Pro 2", pro3}).at("x")}};
}

std::vector<BTDevice> markedWithReport(std::vector<BTDevice> devices) {
    const ValueDict report = reportFixture();
    return DeviceConnection::markInCase(
        DeviceConnection::mark(std::move(devices), DeviceConnection::names(report, "device_connected"),
                               DeviceConnection::names(report, "device_not_connected")),
        {});
}

std::vector<bool> connectedFlags(const std::vector<BTDevice>& ds) {
    std::vector<bool> out;
    for (const auto& d : ds) out.push_back(d.connected);
    return out;
}
std::vector<bool> inCaseFlags(const std::vector<BTDevice>& ds) {
    std::vector<bool> out;
    for (const auto& d : ds) out.push_back(d.inCase);
    return out;
}

} // namespace

TEST(DeviceConnection, NamesCompareInOneForm) {
    using DeviceConnection::norm;
    const struct {
        std::string a, b;
        bool same;
        const char* what;
    } cases[] = {
        {"Test User\u2018s AirPods\u202FPro", "test user's airpods pro", true, "left apostrophe, narrow no-break space"},
        {"Test User\u2019s AirPods Pro", "Test User's AirPods Pro", true, "right apostrophe"},
        {"Zo\u0065\u0308\u02BCs Mic", "Zo\u00EB's Mic", true, "decomposed accent, modifier apostrophe"},
        {"AirPods\u00A0Pro", "AirPods Pro", true, "no-break space"},
        {"AirPods\u2009Pro", "AirPods Pro", true, "thin space"},
        {"AIRPODS PRO", "airpods pro", true, "letter case"},
        {" \t\u00A0AirPods Pro\u3000 ", "AirPods Pro", true, "blanks and space separators at both ends"},
        {"AirPods  Pro", "AirPods Pro", false, "an inner double space"},
        {"AirPods\u2002Pro", "AirPods Pro", false, "another kind of space"},
        {"DJI Mic 3 TX-a1b2c3", "DJI Mic 3 TX", false, "a serial suffix"},
        {"AirPods Pro\n", "AirPods Pro", false, "a line break is no blank"},
    };
    for (const auto& c : cases) EXPECT_EQ(norm(c.a) == norm(c.b), c.same) << c.what << ": " << norm(c.a);
    EXPECT_EQ(norm("Test User\u2018s AirPods\u202FPro"), "test user's airpods pro");
    EXPECT_EQ(norm("DJI Mic 3 TX-a1b2c3"), "dji mic 3 tx-a1b2c3");
}

TEST(DeviceConnection, BaseNamesTieACaseToItsEarbuds) {
    using DeviceConnection::baseName;
    const std::pair<std::string, std::string> cases[] = {
        {"AirPods Pro 2 Case", "airpods pro 2"},     {"AirPods Pro 2\u00A0Case", "airpods pro 2"},
        {"AirPods Pro 2  Case", "airpods pro 2"},    {"Case", "case"},
        {"Bookcase", "bookcase"},                   {"AirPods Pro 2", "airpods pro 2"},
    };
    for (const auto& [name, base] : cases) EXPECT_EQ(baseName(name), base) << name;
}

TEST(DeviceConnection, TheReportsListsReadAsNameSets) {
    const ValueDict report = reportFixture();
    EXPECT_EQ(DeviceConnection::names(report, "device_connected"),
              (std::set<std::string>{"test user's iphone", "dji mic 3 tx-a1b2c3"}));
    EXPECT_EQ(DeviceConnection::names(report, "device_not_connected"),
              (std::set<std::string>{"airpods pro 2", "test user's airpods pro 3"}));
    const ValueDict odd = {{"missing", Value(1)},
                           {"text", Value("AirPods")},
                           {"empty", Value(ValueArray{})},
                           {"mixed", Value(ValueArray{Value("AirPods"), Value(ValueDict{{"Mouse", Value(1)}})})}};
    for (const char* key : {"absent", "text", "empty", "mixed"}) EXPECT_TRUE(DeviceConnection::names(odd, key).empty()) << key;
}

TEST(DeviceConnection, TheReportMarksPairsAndCasesAway) {
    const auto marked = markedWithReport(sixDevices());
    EXPECT_EQ(connectedFlags(marked), (std::vector<bool>{false, false, false, false, true, true}))
        << "both pairs and both cases away; the mic (listed) and the keyboard (in neither list) connected";
    EXPECT_EQ(inCaseFlags(marked), (std::vector<bool>{true, false, true, false, false, false}))
        << "the charging earbuds are in their case; the cases, the charging mic and the keyboard are not";
    EXPECT_EQ(DeviceConnection::lastReadingRows(marked),
              (std::vector<Row>{{"AirPods Pro 2", "100% in case \u00B7 Case 63%"}, {pro3, "98% in case \u00B7 Case 60%"}}));
    EXPECT_TRUE(DeviceConnection::lastReadingRows(DeviceConnection::markInCase(sixDevices(), {})).empty())
        << "all connected, no rows";
}

TEST(DeviceConnection, ConnectionRules) {
    using DeviceConnection::mark;
    std::vector<BTDevice> pair = {awayable("AirPods Pro 2", 100, true), awayable("AirPods Pro 2 Case", 63)};
    const auto listed = DeviceConnection::markInCase(mark(pair, {"airpods pro 2"}, {}), {});
    EXPECT_EQ(connectedFlags(listed), (std::vector<bool>{true, true}));
    EXPECT_TRUE(listed[0].inCase) << "still in the case while connected";

    BTDevice away = awayable("Magic Mouse", 40, false, false);
    EXPECT_TRUE(mark({away}, {"magic mouse"}, {"magic mouse"})[0].connected) << "a name in both lists reads connected";
    EXPECT_TRUE(mark({away}, {"magic mouse"}, {})[0].connected) << "listed connected, it becomes connected";

    BTDevice earbudCase = awayable("AirPods Pro 2 Case", 63);
    earbudCase.category = DeviceConnection::caseCategory;
    const std::vector<BTDevice> both = {earbudCase, awayable("AirPods Pro 2", 100)};
    EXPECT_EQ(mark(both, {}, {}), both) << "with both lists empty nothing changes, an earbud case included";

    const auto nbsp = mark({awayable("AirPods Pro 2\u00A0Case", 63)}, {"x"}, {"airpods pro 2"});
    EXPECT_FALSE(nbsp[0].connected) << "a case written with a no-break space follows its earbuds";

    BTDevice oldCase = awayable("Old Name AirPods Case", 44), combo = awayable("Combo Touch Case", 70);
    oldCase.category = DeviceConnection::caseCategory;
    combo.category = "Keyboard";
    const ValueDict report = reportFixture();
    const auto cases = mark({oldCase, combo}, DeviceConnection::names(report, "device_connected"),
                            DeviceConnection::names(report, "device_not_connected"));
    EXPECT_EQ(connectedFlags(cases), (std::vector<bool>{false, true}))
        << "an earbud case in neither list is away; a keyboard named \"… Case\" is untouched";
}

TEST(DeviceConnection, InCaseMarks) {
    BTDevice right = awayable("AirPods Pro 2", 91, true);
    right.inCasePart = "Right";
    const auto lone = DeviceConnection::markInCase({right, awayable("DJI Mic 3 TX-a1b2c3", 30, true)}, {});
    EXPECT_TRUE(lone[0].inCase) << "one earbud charging, no case reading at all";
    EXPECT_EQ(lone[0].inCasePart, "Right");
    EXPECT_FALSE(lone[1].inCase) << "a mic on a cable is not in a case";

    BTDevice ownCase = awayable("AirPods Max", 80, true);
    ownCase.caseLevel = 50;
    BTDevice notCharging = awayable("AirPods Pro 2", 90);
    notCharging.inCase = true;
    notCharging.inCasePart = "Left";
    const auto marked = DeviceConnection::markInCase({ownCase, notCharging, awayable("AirPods 4 Case", 70, true)}, {});
    EXPECT_EQ(inCaseFlags(marked), (std::vector<bool>{true, false, false}))
        << "its own case level puts it in; not charging or a case itself never";
    EXPECT_EQ(marked[1].inCasePart, std::nullopt);

    const std::vector<BTDevice> pair = {awayable(pro3, 98, true), awayable(pro3 + " Case", 60)};
    const auto hinted = DeviceConnection::markInCase(pair, {{"test user's airpods pro 3", "Left"}});
    EXPECT_TRUE(hinted[0].inCase);
    EXPECT_EQ(hinted[0].inCasePart, "Left");
    EXPECT_EQ(DeviceConnection::inCaseWords(hinted[0]), "left in case");
    EXPECT_EQ(DeviceConnection::inCaseWords(DeviceConnection::markInCase(pair, {})[0]), "in case");

    auto awayPair = hinted;
    for (auto& d : awayPair) d.connected = false;
    EXPECT_EQ(DeviceConnection::lastReadingRows(awayPair), (std::vector<Row>{{pro3, "98% \u00B7 left in case \u00B7 Case 60%"}}));
}

TEST(DeviceConnection, AwayRowValues) {
    auto away = [](BTDevice d) {
        d.connected = false;
        return d;
    };
    BTDevice earbuds = away(awayable("AirPods Pro", {}));
    earbuds.left = 98;
    earbuds.right = 91;
    BTDevice inCase = earbuds;
    inCase.inCase = true;
    BTDevice caseOnly = away(awayable("Beats Flex", {}));
    caseOnly.caseLevel = 40;
    BTDevice caseOnlyCharging = caseOnly;
    caseOnlyCharging.charging = true;
    BTDevice pro2 = away(awayable("AirPods Pro 2", 100));
    pro2.caseLevel = 50;
    const struct {
        std::vector<BTDevice> devices;
        std::vector<Row> rows;
        const char* what;
    } cases[] = {
        {{away(awayable("AirPods Max", 80, true))}, {{"AirPods Max", "80% charging"}}, "headphones on a cable"},
        {{pro2, away(awayable("AirPods Pro 2 Case", 63, true))},
         {{"AirPods Pro 2", "100% \u00B7 Case 63% charging"}},
         "the case's own level wins"},
        {{away(awayable("AirPods Pro 2 Case", 63))}, {{"AirPods Pro 2 Case", "63%"}}, "a lone case keeps its own row"},
        {{earbuds}, {{"AirPods Pro", "L 98%   R 91%"}}, "left and right"},
        {{inCase}, {{"AirPods Pro", "L 98%   R 91% in case"}}, "left and right in the case"},
        {{caseOnly}, {{"Beats Flex", "Case 40%"}}, "only a case level"},
        {{caseOnlyCharging}, {{"Beats Flex", "Charging \u00B7 Case 40%"}}, "only a case level, charging"},
        {{awayable("AirPods Pro 2", 100), away(awayable("AirPods Pro 2 Case", 63, true))},
         {{"AirPods Pro 2 Case", "63%"}},
         "an away case whose earbuds are connected keeps its row"},
        {{away(awayable("Magic Mouse", {}))}, {}, "no level, no row"},
        {{away(awayable("mouse", 10)), away(awayable("Zeta Case", 5)), away(awayable("Mouse", 20)),
          away(awayable("Alpha Case", 6))},
         {{"Mouse", "20%"}, {"mouse", "10%"}, {"Alpha Case", "6%"}, {"Zeta Case", "5%"}},
         "devices by name (capitals first), then lone cases"},
    };
    for (const auto& c : cases) EXPECT_EQ(DeviceConnection::lastReadingRows(c.devices), c.rows) << c.what;
}
