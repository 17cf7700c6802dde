#include "Orvelline/bluetooth/BluetoothItem.hpp"

#include <set>

#include "Orvelline/bluetooth/AppleBluetoothIcon.hpp"
#include "Orvelline/bluetooth/BluetoothLook.hpp"
#include "Orvelline/bluetooth/BluetoothSnapshot.hpp"
#include "Orvelline/bluetooth/BrevantoBluetooth.hpp"
#include "Orvelline/panels/DeviceGlyph.hpp"

namespace orv {
namespace {

using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

Value selfTestDevice(const std::string& name, const std::string& address, const std::optional<std::string>& minor) {
    ValueDict props{{"device_address", Value(address)}};
    if (minor) props["device_minorType"] = Value(*minor);
    return Value(ValueDict{{name, Value(props)}});
}

// Three accessories connected (a clip-on microphone, a mouse, earbuds), a
// pair of headphones and a phone away.
ValueDict selfTestReport(const std::vector<Value>& connected) {
    return {{"controller_properties", Value(ValueDict{{"controller_state", Value("attrib_on")}})},
            {"device_connected", Value(ValueArray(connected))},
            {"device_not_connected", Value(ValueArray{selfTestDevice("Beats Fit Pro", "02:00:00:00:00:04", "Headphones"),
                                                      selfTestDevice("Test User\u2019s iPhone", "02:00:00:00:00:05", {})})}};
}

std::vector<BTDevice> selfTestLevels() {
    BTDevice mic, mouse, buds;
    mic.name = "DJI Mic 3 TX-bbc205";
    mic.main = 70;
    mouse.name = "Magic Mouse";
    mouse.main = 42;
    buds.name = "AirPods Pro";
    buds.left = 88;
    buds.right = 91;
    buds.caseLevel = 60;
    return {mic, mouse, buds};
}

} // namespace

void BluetoothItem::selfTest(const BatterySelfTest::Check& check) {
    using namespace BluetoothLook;
    check(defaultStyle == BarStyle::counted, "bluetooth: the default bar style is the Bluetooth symbol with a connected count");
    std::set<std::string> titles;
    for (BarStyle s : allStyles) titles.insert(title(s));
    check(titles.size() == allStyles.size(), "bluetooth: every bar style has its own Settings title");

    using AppleBluetoothIcon::shows;
    check(shows(2) && shows(18) && !shows(8) && !shows(24) && !shows(std::nullopt),
          "bluetooth: Apple's icon reads shown for 2 and 18, hidden for 8, 24 and unset");
    const int64_t others = ~int64_t(2 | 8);
    const int64_t hidden = AppleBluetoothIcon::value(18, false), shown = AppleBluetoothIcon::value(24, true);
    check(hidden == 24 && shown == 18 && (hidden & others) == (18 & others) && (shown & others) == (24 & others),
          "bluetooth: hiding or showing Apple's icon flips only the menu-bar bit");

    const Value mic = selfTestDevice("DJI Mic 3 TX-bbc205", "02:00:00:00:00:06", "Headset"),
                mouse = selfTestDevice("Magic Mouse", "02:00:00:00:00:02", "Mouse"),
                buds = selfTestDevice("AirPods Pro", "02:00:00:00:00:03", "Headphones");
    const BluetoothSnapshot s = BluetoothSnapshot::parse(selfTestReport({mic, mouse, buds}), selfTestLevels());
    check(s.powerOn == true, "bluetooth: power state reads from controller_state");
    check(s.connected.size() == 3, "bluetooth: three connected devices parse (got " + std::to_string(s.connected.size()) + ")");
    check(s.paired.size() == 1 && s.paired[0].name == "Beats Fit Pro", "bluetooth: the paired list holds accessories only, no iPhone");
    const BTPeer* dji = nullptr;
    const BTPeer* magic = nullptr;
    for (const BTPeer& p : s.connected) {
        if (!dji && p.name.rfind("DJI", 0) == 0) dji = &p;
        if (p.name == "Magic Mouse") magic = &p;
    }
    check(dji && dji->symbolName() == DeviceGlyph::clipMic, "bluetooth: the DJI Mic draws as a clip-on mic");
    check(magic && magic->symbolName() == "magicmouse", "bluetooth: a mouse draws as a mouse");
    const auto bar = s.barDevices();
    check(bar.shown.size() == 2 && bar.shown[0].level == 42 && bar.shown[1].level == 70 && bar.more == 1,
          "bluetooth: the bar leads with the two lowest batteries, then +1");

    const BluetoothSnapshot two = BluetoothSnapshot::parse(selfTestReport({mic, mouse}), selfTestLevels());
    const auto threeWide = image(s, BarStyle::stacked), twoWide = image(two, BarStyle::stacked);
    const double w3 = threeWide ? threeWide->size().width : 0, w2 = twoWide ? twoWide->size().width : 0;
    check(w3 > w2 + 6 && two.barDevices().more == 0,
          "bluetooth: stacked shows +1 for a third device (" + std::to_string(int(w3)) + "pt against " +
              std::to_string(int(w2)) + "pt for two)");

    const BluetoothSnapshot off =
        BluetoothSnapshot::parse({{"controller_properties", Value(ValueDict{{"controller_state", Value("attrib_off")}})}}, {});
    check(off.powerOn == false && off.connected.empty(), "bluetooth: off reads as off with nothing connected");
    check(!BluetoothSnapshot::parse({}, {}).powerOn, "control: an empty payload never guesses on");
    check(image(s).size().width > image(off).size().width, "bluetooth: connected devices draw wider than the bare rune");

    const std::string link = BrevantoBluetooth::url("connect", "02:00:00:00:00:06", "DJI Mic 3").value_or("");
    check(link.rfind("sallowmere://bluetooth?do=connect&address=02-00-00-00-00-06", 0) == 0,
          "bluetooth: the Brevanto link carries the address in blueutil's spelling (" + link + ")");
    check(BrevantoBluetooth::url("power", std::nullopt, std::nullopt, false) == "sallowmere://bluetooth?do=power&on=0",
          "bluetooth: the power link reads do=power&on=0");
}

} // namespace orv
