#include "Orvelline/bluetooth/AppleBluetoothIcon.hpp"

#include "Orvelline/restore/ArrangementKeeper.hpp"
#include "platform/defaults/Preferences.hpp"

namespace orv::AppleBluetoothIcon {
namespace {

constexpr const char* domain = "com.apple.controlcenter";
constexpr const char* key = "Bluetooth";
constexpr int64_t shownBit = 2, hiddenBit = 8;

} // namespace

std::optional<int64_t> raw() {
    const auto v = platform::Preferences::copyValue(key, domain, platform::Preferences::Host::Current);
    return v ? v->asInteger() : std::nullopt;
}

bool shows(std::optional<int64_t> value) { return value && (*value & shownBit); }

bool isVisible() { return shows(raw()); }

int64_t value(std::optional<int64_t> current, bool visible) {
    const int64_t v = current.value_or(hiddenBit);
    if (visible) return v & shownBit ? v : (v & ~hiddenBit) | shownBit;
    return v & shownBit ? (v & ~shownBit) | hiddenBit : v;
}

bool setVisible(bool visible) {
    using platform::Preferences::Host;
    (void)platform::Preferences::setValue(key, platform::Value::numberInt(value(raw(), visible)), domain, Host::Current);
    (void)platform::Preferences::synchronize(domain, Host::Current);
    (void)ArrangementKeeper::restartControlCenter();
    return isVisible();
}

} // namespace orv::AppleBluetoothIcon
