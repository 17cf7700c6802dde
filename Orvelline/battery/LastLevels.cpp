#include "Orvelline/battery/LastLevels.hpp"

#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

#include "platform/defaults/Defaults.hpp"

namespace orv::LastLevels {
namespace {

using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

// The stored dictionary, or an empty one when it is missing or not, as a
// whole, text to lists of numbers.
ValueDict stored(platform::Defaults& store) {
    const auto value = store.get(key);
    const ValueDict* dict = value ? value->asDictionary() : nullptr;
    if (!dict) return {};
    for (const auto& [name, entry] : *dict) {
        const ValueArray* list = entry.asArray();
        if (!list) return {};
        for (const Value& n : *list)
            if (!n.isNumber()) return {};
    }
    return *dict;
}

// The level a device reports now: main, else the lower earbud.
std::optional<int> reported(const BTDevice& d) {
    if (d.main) return d.main;
    if (d.left && d.right) return std::min(*d.left, *d.right);
    return d.left ? d.left : d.right;
}

// An entry of exactly two numbers whose level is a finite whole-number range
// value; anything else gives nothing for that device.
bool recall(BTDevice& d, const ValueDict& levels) {
    const auto it = levels.find(d.name);
    if (it == levels.end()) return false;
    const std::vector<double> entry = it->second.asNumberArray();
    if (entry.size() != 2 || !std::isfinite(entry[0]) || !std::isfinite(entry[1])) return false;
    const double level = std::trunc(entry[0]);
    if (level < double(std::numeric_limits<int>::min()) || level > double(std::numeric_limits<int>::max())) return false;
    d.lastLevel = int(level);
    d.lastAt = entry[1];
    return true;
}

std::mutex& applying() {
    static std::mutex m;
    return m;
}

} // namespace

std::vector<BTDevice> apply(std::vector<BTDevice> devices, platform::Defaults& store, double now, Access access) {
    if (devices.empty()) return devices;
    std::lock_guard lock(applying());
    ValueDict levels = stored(store);
    bool changed = false;
    for (BTDevice& d : devices) {
        if (const auto level = reported(d)) {
            // The same level at the same instant changes nothing to write.
            Value& entry = levels[d.name];
            if (entry.asNumberArray() == std::vector<double>{double(*level), now}) continue;
            entry = Value(ValueArray{Value(double(*level)), Value(now)});
            changed = true;
        } else {
            recall(d, levels);
        }
    }
    if (changed && access == Access::readWrite) store.set(key, Value(levels));
    return devices;
}

} // namespace orv::LastLevels
