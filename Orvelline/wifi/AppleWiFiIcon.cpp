#include "Orvelline/wifi/AppleWiFiIcon.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/restore/ArrangementKeeper.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/Preferences.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv::AppleWiFiIcon {
namespace {

using platform::defaults::Host;

constexpr int64_t shownBit = 2, hiddenBit = 8;
constexpr double rehideWindow = 86400;
constexpr size_t rehidesPerWindow = 3;

// The times the icon was hidden again automatically in this launch.
std::vector<double>& rehides() {
    static std::vector<double> times;
    return times;
}

void logIcon(const std::string& detail) { EventLog::record("wifi.appleIcon", detail); }

bool marked() { return platform::Defaults::standard().getBool(hidByUsKey).value_or(false); }

} // namespace

std::optional<int64_t> raw() {
    const auto v = platform::Preferences::copyValue(key, domain, Host::Current);
    return v ? v->asInteger() : std::nullopt;
}

bool shows(std::optional<int64_t> value) { return !value || (*value & shownBit) != 0; }

bool isVisible() { return shows(raw()); }

int64_t valueFrom(std::optional<int64_t> value, bool visible) {
    int64_t v = value.value_or(shownBit);
    if (visible) {
        if (!(v & shownBit)) v = (v & ~hiddenBit) | shownBit;
    } else if (v & shownBit) {
        v = (v & ~shownBit) | hiddenBit;
    }
    return v;
}

bool setVisible(bool visible) {
    (void)platform::Preferences::setValue(key, platform::Value::numberInt(valueFrom(raw(), visible)), domain, Host::Current);
    (void)platform::Preferences::synchronize(domain, Host::Current);
    (void)ArrangementKeeper::restartControlCenter();
    return isVisible();
}

void yieldToOurs() {
    if (!isVisible()) return; // hidden by the person, or still by us
    if (setVisible(false)) {
        // Control Center kept its own value: the icon is not ours to give back.
        logIcon("hide did not take: Apple's Wi-Fi icon still reads shown");
        return;
    }
    (void)platform::Defaults::standard().set(hidByUsKey, platform::Value(true));
    logIcon("hidden: Orvelline's Wi-Fi item is on");
}

void keepHiddenIfOurs() {
    if (!marked()) return;
    (void)platform::Preferences::synchronize(domain, Host::Current);
    if (!isVisible()) return;
    const double now = platform::Clock::wall();
    auto& times = rehides();
    times.erase(std::remove_if(times.begin(), times.end(), [&](double t) { return now - t >= rehideWindow; }),
                times.end());
    if (times.size() >= rehidesPerWindow) return; // the person keeps showing it: leave it
    times.push_back(now);
    (void)setVisible(false);
    logIcon("hidden again: Apple's Wi-Fi icon came back while Orvelline's is on (" + std::to_string(times.size()) +
            " today)");
}

void restoreIfOurs() {
    if (!marked()) return;
    // Shown first; the mark goes only once the icon reads shown, so a write
    // that did not take is tried again at the next switch-off, launch or quit.
    if (!isVisible() && !setVisible(true)) {
        logIcon("show did not take: Apple's Wi-Fi icon still reads hidden");
        return;
    }
    (void)platform::Defaults::standard().remove(hidByUsKey);
    logIcon("shown again: Orvelline's Wi-Fi item is off");
}

void forgetRehides() { rehides().clear(); }

} // namespace orv::AppleWiFiIcon
