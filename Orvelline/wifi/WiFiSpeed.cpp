#include "Orvelline/wifi/WiFiSpeed.hpp"

#include <algorithm>
#include <set>

#include "Orvelline/wifi/FixedText.hpp"
#include "Orvelline/wifi/WiFiSections.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/wifi/Network.hpp"

namespace orv {

namespace WiFiSpeedModes {

std::string rawValue(WiFiSpeedMode mode) {
    switch (mode) {
    case WiFiSpeedMode::off: return "off";
    case WiFiSpeedMode::always: return "always";
    case WiFiSpeedMode::only: return "only";
    case WiFiSpeedMode::except: return "except";
    }
    return "off";
}

std::optional<WiFiSpeedMode> fromRawValue(const std::string& raw) {
    for (WiFiSpeedMode m : all)
        if (rawValue(m) == raw) return m;
    return std::nullopt;
}

std::string title(WiFiSpeedMode mode) {
    switch (mode) {
    case WiFiSpeedMode::off: return "Off";
    case WiFiSpeedMode::always: return "On every network";
    case WiFiSpeedMode::only: return "Only on these networks";
    case WiFiSpeedMode::except: return "On every network except these";
    }
    return "Off";
}

std::string note(WiFiSpeedMode mode) {
    switch (mode) {
    case WiFiSpeedMode::off: return "The Wi-Fi item shows the signal fan alone.";
    case WiFiSpeedMode::always:
        return "Live upload and download speed beside the fan, on every network. On your iPhone's hotspot, "
               "Ostrivane shows it.";
    case WiFiSpeedMode::only:
        return "Live speed beside the fan on the networks listed below, and the fan alone elsewhere.";
    case WiFiSpeedMode::except:
        return "Live speed beside the fan everywhere except the networks listed below, such as home.";
    }
    return {};
}

} // namespace WiFiSpeedModes

namespace WiFiSpeed {

WiFiSpeedMode mode() {
    const auto raw = platform::Defaults::standard().getString(modeKey);
    return raw ? WiFiSpeedModes::fromRawValue(*raw).value_or(WiFiSpeedMode::off) : WiFiSpeedMode::off;
}

std::vector<std::string> networks() {
    return platform::Defaults::standard().getStringArray(networksKey).value_or(std::vector<std::string>{});
}

std::vector<std::string> parse(const std::string& text) {
    static constexpr const char* space = " \t\r\n\v\f";
    std::vector<std::string> out;
    std::set<std::string> seen;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string piece = text.substr(start, comma - start);
        start = comma + 1;
        const size_t first = piece.find_first_not_of(space);
        if (first == std::string::npos) continue;
        piece = piece.substr(first, piece.find_last_not_of(space) - first + 1);
        if (seen.insert(WiFiSections::norm(piece)).second) out.push_back(std::move(piece));
    }
    return out;
}

bool shows(WiFiSpeedMode mode, const std::optional<std::string>& ssid, bool associated,
           const std::vector<std::string>& list, bool onHotspot, bool showOnHotspot) {
    if (!associated) return false;
    if (onHotspot && !showOnHotspot) return false;
    if (!ssid) return mode == WiFiSpeedMode::always || mode == WiFiSpeedMode::except;
    const std::string name = WiFiSections::norm(*ssid);
    const bool listed =
        std::any_of(list.begin(), list.end(), [&](const std::string& n) { return WiFiSections::norm(n) == name; });
    switch (mode) {
    case WiFiSpeedMode::off: return false;
    case WiFiSpeedMode::always: return true;
    case WiFiSpeedMode::only: return listed;
    case WiFiSpeedMode::except: return !listed;
    }
    return false;
}

uint64_t delta(uint64_t newer, uint64_t older, uint64_t maxBytes) {
    if (newer >= older) return newer - older;
    if (older <= 3'221'225'472ULL) return 0; // a reset after sleep, not a wrap
    const uint64_t wrapped = newer - older + (1ULL << 32);
    return wrapped > maxBytes ? 0 : wrapped;
}

std::pair<std::string, std::string> ratePair(double down, double up) {
    const double most = std::max(down, up);
    auto write = [&](double v) -> std::string {
        if (most >= 1'000'000) {
            const double q = v / 1'000'000;
            return wifitext::fixed(q, q >= 9.995 ? 1 : 2) + " MB/s";
        }
        if (most >= 1'000) {
            const double q = v / 1'000;
            return wifitext::fixed(q, q >= 10 ? 0 : 1) + " KB/s";
        }
        return wifitext::fixed(v, 0) + " B/s";
    };
    return {write(down), write(up)};
}

std::optional<std::pair<uint64_t, uint64_t>> counters(const std::string& interface) {
    const auto table = platform::network::interfaces();
    if (!table) return std::nullopt;
    for (const auto& i : *table)
        if (i.name == interface) return std::pair<uint64_t, uint64_t>{i.received, i.sent};
    return std::nullopt;
}

} // namespace WiFiSpeed

} // namespace orv
