// The naming, connection and in-case rules checked against fixtures built in
// memory, with the bar, hover and panel texts that depend on them.
#include "Orvelline/battery/BatteryComposition.hpp"
#include "Orvelline/battery/BatteryPanelView.hpp"
#include "Orvelline/battery/BatteryService.hpp"
#include "Orvelline/battery/DeviceConnection.hpp"

namespace orv::DeviceConnection {
namespace {

using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

BTDevice fixture(std::string name, std::optional<int> main, bool charging = false, bool connected = true) {
    BTDevice d;
    d.name = std::move(name);
    d.main = main;
    d.charging = charging;
    d.connected = connected;
    return d;
}

const BTDevice* named(const std::vector<BTDevice>& devices, const std::string& name) {
    for (const BTDevice& d : devices)
        if (d.name == name) return &d;
    return nullptr;
}

std::string quotedValues(const std::vector<LastReadingRow>& rows) {
    std::string out = "[";
    for (size_t i = 0; i < rows.size(); ++i) out += (i ? ", \"" : "\"") + rows[i].value + "\"";
    return out + "]";
}

ValueDict reportFixture() {
    const auto one = [](const char* name, ValueDict properties) { return Value(ValueDict{{name, std::move(properties)}}); };
    return {
        {"controller_properties", ValueDict{{"controller_state", "attrib_on"}}},
        {"device_connected", ValueArray{one("Test User\u2019s iPhone", {{"device_address", "f0:99:b6:42:7a:10"}}),
                                        one("DJI Mic 3 TX-a1b2c3", {{"device_minorType", "Headset"}})}},
        {"device_not_connected", ValueArray{one("AirPods Pro 2", {{"device_batteryLevelMain", "100%"}}),
                                            one("Test User\u2019s AirPods Pro 3", {{"device_address", "a4:c3:37:10:2e:51"}})}},
    };
}

// The earbuds' power source, charging, with its two parts: both charging or
// only the left one.
ValueDict earbudsSource(bool bothCharging) {
    const auto part = [](const char* id, int level, bool charging) {
        return Value(ValueDict{{"Part Identifier", id}, {"Current Capacity", Value::numberInt(level)}, {"Is Charging", charging}});
    };
    return {{"Type", "Accessory Source"},
            {"Name", "Test User\u2019s AirPods Pro 3"},
            {"Current Capacity", Value::numberInt(98)},
            {"Max Capacity", Value::numberInt(100)},
            {"Accessory Category", "Headset"},
            {"Is Charging", true},
            {"Combined Parts", ValueArray{part("Left", 98, true), part("Right", 91, bothCharging)}}};
}

} // namespace

void selfTest(const BatterySelfTest::Check& check) {
    const std::vector<BTDevice> six = {
        fixture("AirPods Pro 2", 100, true),          fixture("AirPods Pro 2 Case", 63),
        fixture("Test User\u2019s AirPods Pro 3", 98, true), fixture("Test User\u2019s AirPods Pro 3 Case", 60),
        fixture("DJI Mic 3 TX-a1b2c3", 30, true),     fixture("Magic Keyboard", 80)};
    const ValueDict report = reportFixture();
    const auto on = names(report, "device_connected"), off = names(report, "device_not_connected");
    check(on == std::set<std::string>{"test user's iphone", "dji mic 3 tx-a1b2c3"} &&
              off == std::set<std::string>{"airpods pro 2", "test user's airpods pro 3"},
          "connection: macOS's two lists parse, apostrophes and case normalized (" + std::to_string(on.size()) + " on, " +
              std::to_string(off.size()) + " off)");

    const auto marked = markInCase(mark(six, on, off), {});
    const auto connectedNamed = [&](const std::vector<BTDevice>& in, const std::string& name) {
        const BTDevice* d = named(in, name);
        return d && d->connected;
    };
    const auto inCaseNamed = [&](const std::vector<BTDevice>& in, const std::string& name) {
        const BTDevice* d = named(in, name);
        return d && d->inCase;
    };
    check(!connectedNamed(marked, "AirPods Pro 2") && !connectedNamed(marked, "AirPods Pro 2 Case") &&
              !connectedNamed(marked, "Test User\u2019s AirPods Pro 3") &&
              !connectedNamed(marked, "Test User\u2019s AirPods Pro 3 Case") &&
              connectedNamed(marked, "DJI Mic 3 TX-a1b2c3") && connectedNamed(marked, "Magic Keyboard"),
          "connection: both AirPods AND their cases read not connected; the mic and a keyboard in neither list stay connected");
    check(inCaseNamed(marked, "AirPods Pro 2") && inCaseNamed(marked, "Test User\u2019s AirPods Pro 3") &&
              !inCaseNamed(marked, "AirPods Pro 2 Case") && !inCaseNamed(marked, "Test User\u2019s AirPods Pro 3 Case") &&
              !inCaseNamed(marked, "DJI Mic 3 TX-a1b2c3") && !inCaseNamed(marked, "Magic Keyboard"),
          "connection: charging earbuds with a case are in the case; the case itself and a mic on USB are not");

    const auto bar = BatteryItem::barDevices(marked);
    check(bar.shown.size() == 2 && bar.shown[0].level == 30 && bar.shown[1].level == 80 && bar.more == 0,
          "connection: the bar shows only what is connected (the mic and the keyboard), no +2 for the AirPods");
    const auto unmarkedBar = BatteryItem::barDevices(six);
    check(unmarkedBar.shown.size() == 2 && unmarkedBar.more == 4,
          "positive control: the same reading unmarked puts all six on the bar, which is what he saw");

    const auto rows = lastReadingRows(marked);
    check(rows == std::vector<LastReadingRow>{{"AirPods Pro 2", "100% in case \u00B7 Case 63%"},
                                              {"Test User\u2019s AirPods Pro 3", "98% in case \u00B7 Case 60%"}},
          "connection: each not-connected pair is one row with its case folded in (" + quotedValues(rows) + ")");
    check(lastReadingRows(six).empty(), "negative control: a reading with everything connected has no not-connected rows");

    const auto pair = markInCase(mark({six[0], six[1]}, {"airpods pro 2"}, {}), {});
    check(pair[0].connected && pair[1].connected && pair[0].inCase,
          "negative control: the same pair connected stays on the bar, still marked in the case");
    check(mark({fixture("Magic Mouse", 50)}, {"magic mouse"}, {"magic mouse"})[0].connected,
          "connection: a name in both lists reads connected");
    BTDevice caseOnly = fixture("AirPods Pro 2 Case", 63);
    caseOnly.category = caseCategory;
    const auto unlisted = mark({caseOnly, fixture("AirPods Pro 2", 100)}, {}, {});
    check(unlisted[0].connected && unlisted[1].connected,
          "negative control: with no list from macOS nothing is marked away, an earbud case included");

    BTDevice oneEarbud = fixture("AirPods Pro 2", 91, true);
    oneEarbud.inCasePart = "Right";
    const auto parted = markInCase({oneEarbud, fixture("DJI Mic 3 TX-a1b2c3", 30, true)}, {});
    check(parted[0].inCase && parted[0].inCasePart == std::string("Right") && !parted[1].inCase,
          "in case: one earbud charging reads Right in case with no case reading at all (control: a mic on a cable is not in a case)");
    check(mark({fixture("Magic Mouse", 50, false, false)}, {"magic mouse"}, {})[0].connected,
          "connection: a device that starts not connected becomes connected when macOS lists it so (the assignment is real)");
    const std::string spaced = "AirPods Pro 2\u00A0Case";
    check(baseName(spaced) == "airpods pro 2" && !mark({fixture(spaced, 63)}, {}, {"airpods pro 2"})[0].connected,
          "connection: a case written with a no-break space still follows its earbuds");

    const auto leftOnly = BatteryService::parsePowerSourceAccessory(earbudsSource(false));
    const auto both = BatteryService::parsePowerSourceAccessory(earbudsSource(true));
    if (!leftOnly || !both) {
        check(false, "in case: the Combined Parts fixtures parse");
    } else {
        check(leftOnly->charging && leftOnly->inCasePart == std::string("Left") && both->charging && !both->inCasePart,
              "in case: exactly one earbud charging names that earbud; both charging names neither");
        const std::string podsName = "Test User\u2019s AirPods Pro 3";
        const auto withCase = markInCase(mark({*leftOnly, fixture(podsName + " Case", 60)}, {norm(podsName)}, {}),
                                         {{norm(podsName), "Left"}});
        const BTDevice& pods = withCase[0];
        const std::string tip = BatteryItem::tipLine(pods), tail = ", left earbud in case";
        check(pods.inCase && pods.inCasePart == std::string("Left") &&
                  BatteryPanelView::deviceCaption("", true, true, "Left") == "Left in case" &&
                  BatteryPanelView::deviceCaption("L 98% \u00B7 R 91%", true, true, "Left") ==
                      "L 98% \u00B7 R 91% \u00B7 Left in case" &&
                  tip.size() > tail.size() && tip.compare(tip.size() - tail.size(), tail.size(), tail) == 0,
              "in case: one earbud out reads Left in case in the panel and the hover, never the whole pair");
        const auto columns = BatteryItem::barDevices(withCase).shown;
        bool leftColumn = false;
        for (const auto& c : columns) leftColumn = leftColumn || (c.inCase && c.part == std::string("Left"));
        check(leftColumn && BatteryItem::readoutSuffix(true, true, "Left") == " left earbud in case" &&
                  BatteryItem::readoutSuffix(true, true, std::nullopt) == " in case" &&
                  BatteryItem::readoutSuffix(true, false, std::nullopt) == " charging",
              "in case: the bar readout names the one earbud in the case, as the hover does (controls: a pair reads in "
              "case, a cabled device reads charging)");
        auto away = withCase;
        for (BTDevice& d : away) d.connected = false;
        const auto awayRows = lastReadingRows(away);
        check(awayRows.size() == 1 && awayRows[0].value == "98% \u00B7 left in case \u00B7 Case 60%",
              "in case: the last-reading row says which earbud (" + quotedValues(awayRows) + ")");
    }

    BTDevice oldCase = fixture("Old Name AirPods Case", 44), combo = fixture("Combo Touch Case", 70);
    oldCase.category = caseCategory;
    combo.category = "Keyboard";
    const auto cases = mark({oldCase, combo}, on, off);
    check(!cases[0].connected && cases[1].connected,
          "connection: an earbud case in neither list is not connected; a keyboard whose name ends in Case is untouched");
    check(norm("Test User\u2018s AirPods\u202FPro") == "test user's airpods pro" &&
              norm("Zoe\u0308\u02BCs Buds") == norm("Zo\u00EB's Buds"),
          "connection: left and modifier apostrophes, a narrow no-break space and a decomposed accent all normalize");

    const auto maxRows = lastReadingRows({fixture("AirPods Max", 80, true, false)});
    BTDevice ownCase = fixture("AirPods Pro 2", 100, false, false);
    ownCase.caseLevel = 50;
    const auto pairRows = lastReadingRows({ownCase, fixture("AirPods Pro 2 Case", 63, true, false)});
    check(maxRows.size() == 1 && maxRows[0].value == "80% charging" && pairRows.size() == 1 &&
              pairRows[0].value == "100% \u00B7 Case 63% charging",
          "last reading: headphones on a cable and a case on a charger keep the word charging; the case's own level "
          "wins (" + quotedValues(pairRows) + ")");
    const auto lone = lastReadingRows({fixture("AirPods Pro 2 Case", 63, false, false)});
    check(lone.size() == 1 && lone[0].name == "AirPods Pro 2 Case",
          "connection: a case with no earbuds in the reading keeps its own row");
    check(BatteryPanelView::deviceCaption("", true, true, std::nullopt) == "Charging in case" &&
              BatteryPanelView::deviceCaption("L 98% \u00B7 R 100%", true, true, std::nullopt) ==
                  "L 98% \u00B7 R 100% \u00B7 In case" &&
              BatteryPanelView::deviceCaption("", true, false, std::nullopt) == "Charging",
          "connection: connected earbuds in their case say so; a mic on a cable still says Charging");
}

} // namespace orv::DeviceConnection
