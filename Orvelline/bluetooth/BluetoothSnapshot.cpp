#include "Orvelline/bluetooth/BluetoothSnapshot.hpp"

#include <algorithm>
#include <map>

#include "platform/intl/Unicode.hpp"

namespace orv {
namespace {

using platform::Value;
using platform::ValueDict;

const Value* lookUp(const ValueDict& d, const std::string& key) {
    const auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

std::optional<std::string> textAt(const ValueDict& d, const std::string& key) {
    const Value* v = lookUp(d, key);
    return v ? v->asString() : std::nullopt;
}

std::optional<bool> powerOf(const ValueDict& report) {
    const Value* controller = lookUp(report, "controller_properties");
    const ValueDict* properties = controller ? controller->asDictionary() : nullptr;
    if (!properties) return std::nullopt;
    const auto state = textAt(*properties, "controller_state");
    if (!state) return std::nullopt;
    return *state == "attrib_on";
}

std::vector<BTPeer> peersAt(const ValueDict& report, const std::string& key, bool connected,
                            const std::map<std::string, BTDevice>& byName) {
    std::vector<BTPeer> peers;
    const Value* list = lookUp(report, key);
    const platform::ValueArray* elements = list ? list->asArray() : nullptr;
    if (!elements) return peers;
    for (const Value& element : *elements) {
        const ValueDict* devices = element.asDictionary();
        if (!devices) continue;
        for (const auto& [name, value] : *devices) {
            const ValueDict* properties = value.asDictionary();
            const auto address = properties ? textAt(*properties, "device_address") : std::nullopt;
            if (!address) continue;
            BTPeer peer{.name = name, .address = *address, .minorType = textAt(*properties, "device_minorType"),
                        .connected = connected};
            if (const auto it = byName.find(name); it != byName.end()) {
                peer.battery = it->second;
                peer.level = it->second.wearableLevel();
            }
            peers.push_back(std::move(peer));
        }
    }
    std::stable_sort(peers.begin(), peers.end(), [](const BTPeer& a, const BTPeer& b) {
        return platform::intl::localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    });
    return peers;
}

} // namespace

std::optional<std::string> BTPeer::budsText() const {
    if (!battery || (!battery->left && !battery->right)) return std::nullopt;
    std::string text;
    if (battery->left) text = "L " + std::to_string(*battery->left) + "%";
    if (battery->right) text += (text.empty() ? "" : " ") + ("R " + std::to_string(*battery->right) + "%");
    if (battery->caseLevel) text += " \u00B7 Case " + std::to_string(*battery->caseLevel) + "%";
    return text;
}

BTDevice BTPeer::device() const {
    if (battery) {
        BTDevice d = *battery;
        if (!d.category) d.category = minorType;
        return d;
    }
    BTDevice d;
    d.name = name;
    d.main = level;
    d.category = minorType;
    return d;
}

std::string BTPeer::symbolName() const {
    if (auto airpods = BTDevice::airpodsSymbol(name)) return *airpods;
    return device().symbolName();
}

BluetoothSnapshot BluetoothSnapshot::parse(const ValueDict& report, const std::vector<BTDevice>& levels) {
    std::map<std::string, BTDevice> byName;
    for (const BTDevice& d : levels) byName.emplace(d.name, d); // the first of a name wins
    BluetoothSnapshot s;
    s.powerOn = powerOf(report);
    s.connected = peersAt(report, "device_connected", true, byName);
    for (BTPeer& p : peersAt(report, "device_not_connected", false, byName))
        if (p.minorType) s.paired.push_back(std::move(p));
    return s;
}

std::vector<BTPeer> BluetoothSnapshot::accessories() const {
    std::vector<BTPeer> out;
    std::copy_if(connected.begin(), connected.end(), std::back_inserter(out), [](const BTPeer& p) { return p.minorType.has_value(); });
    return out;
}

BluetoothSnapshot::Bar BluetoothSnapshot::barDevices() const {
    std::vector<BTPeer> all = accessories();
    std::stable_sort(all.begin(), all.end(),
                     [](const BTPeer& a, const BTPeer& b) { return a.level.value_or(1000) < b.level.value_or(1000); });
    Bar bar;
    if (all.size() >= 3) {
        bar.more = int(all.size()) - 2;
        all.resize(2);
    }
    bar.shown = std::move(all);
    return bar;
}

} // namespace orv
