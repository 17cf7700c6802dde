#pragma once
// One Bluetooth reading as the Bluetooth item, its panel and its bar see it:
// whether Bluetooth is on, the connected devices, the paired accessories
// that are away, and each one's charge. Built by one pure function from the
// system report's Bluetooth section and the battery readers' entries; any
// thread.
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/battery/BatteryReading.hpp"
#include "platform/defaults/Value.hpp"

namespace orv {

struct BTPeer {
    std::string name;    // as the report keys it
    std::string address; // "02:00:00:00:00:06", as the report writes it
    std::optional<std::string> minorType; // none: not an accessory (a phone, a Mac)
    bool connected = false;
    std::optional<int> level; // the battery entry's wearable level
    std::optional<BTDevice> battery;

    bool operator==(const BTPeer&) const = default;

    // "L 88% R 91% · Case 60%"; none without a left or right level.
    std::optional<std::string> budsText() const;
    // The battery entry to draw the device with (its category from the
    // minor type when it has none), or one made from the peer.
    BTDevice device() const;
    std::string symbolName() const;
};

struct BluetoothSnapshot {
    std::optional<bool> powerOn; // none: the reading has no controller state
    std::vector<BTPeer> connected; // every connected device, by name
    std::vector<BTPeer> paired;    // away devices with a minor type, by name

    bool operator==(const BluetoothSnapshot&) const = default;

    // The report's Bluetooth section (the first element of its
    // "SPBluetoothDataType" list) and the battery entries. Never fails:
    // whatever is missing or of another shape reads as unknown or absent.
    static BluetoothSnapshot parse(const platform::ValueDict& report, const std::vector<BTDevice>& levels);

    // The connected peers with a minor type, in `connected` order.
    std::vector<BTPeer> accessories() const;
    struct Bar {
        std::vector<BTPeer> shown; // at most two, lowest charge first
        int more = 0;
    };
    // A peer without a level counts as 1000, after every level.
    Bar barDevices() const;
};

} // namespace orv
