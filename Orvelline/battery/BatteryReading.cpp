#include "Orvelline/battery/BatteryReading.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "Orvelline/battery/BTFrameworkLevels.hpp"
#include "Orvelline/panels/DeviceGlyph.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv {
namespace {

// A watt reading that is not a finite number counts as absent.
std::optional<double> finiteWatts(const std::optional<double>& w) {
    if (w && std::isfinite(*w)) return w;
    return std::nullopt;
}

std::string whole(double v) { return std::to_string(std::llround(v)); } // half away from zero

// One decimal, with a "." whatever the process's locale.
std::string oneDecimal(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    return std::string(buf, r.ptr);
}

std::string lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

bool has(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// `word` standing alone in `text`: no letter or digit touches either end (a
// byte past ASCII counts as a letter). A plain search: a symbol is picked at
// every redraw of the Bluetooth item, and a regular expression there loaded
// its library on the main thread.
bool hasWord(const std::string& text, std::string_view word) {
    const auto wordByte = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == '_';
    };
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const size_t end = at + word.size();
        if ((at == 0 || !wordByte(text[at - 1])) && (end == text.size() || !wordByte(text[end]))) return true;
    }
    return false;
}

// Dates in a fixed English form no person's locale changes, in the system's
// zone as it is now (named, so a formatter made before a zone change is not
// reused after it).
platform::intl::DateStyle posixDates() {
    return {"en_US_POSIX@calendar=gregorian", platform::intl::defaultTimeZone()};
}

} // namespace

// ---- MacBattery ---------------------------------------------------------------------

std::string MacBattery::durationText(int64_t minutes) {
    const int64_t h = minutes / 60, r = minutes - 60 * h;
    if (h == 0) return std::to_string(r) + "m";
    if (r == 0) return std::to_string(h) + "h";
    return std::to_string(h) + "h " + std::to_string(r) + "m";
}

std::optional<TextRow> MacBattery::timeRow() const {
    if (isCharging && minutesToFull && *minutesToFull > 0) return TextRow{"Until full", durationText(*minutesToFull)};
    if (!isPluggedIn && minutesRemaining && *minutesRemaining >= 1)
        return TextRow{"Time remaining", durationText(*minutesRemaining)};
    return std::nullopt;
}

std::string MacBattery::wattText(double watts) {
    if (watts >= 9.95) return whole(watts) + "W";
    return oneDecimal(watts) + "W";
}

std::optional<std::string> MacBattery::powerText() const {
    const auto pack = finiteWatts(packWatts);
    if (!pack || std::fabs(*pack) < 0.5) return std::nullopt;
    if (*pack > 0) {
        std::string text = whole(*pack) + "W in";
        if (adapterWatts && *adapterWatts >= 1) text += ", " + std::to_string(*adapterWatts) + "W adapter";
        return text;
    }
    return oneDecimal(-*pack) + "W draw";
}

std::vector<TextRow> MacBattery::powerRows() const {
    std::vector<TextRow> rows;
    const auto pack = finiteWatts(packWatts), input = finiteWatts(inputWatts), system = finiteWatts(systemWatts);
    const bool adapterUsable = adapterWatts && *adapterWatts >= 1;
    if (isPluggedIn) {
        if (input && *input >= 0.5)
            rows.push_back({"Charger", whole(*input) + (adapterUsable ? "W now (" + std::to_string(*adapterWatts) + "W max)"
                                                                      : std::string("W now"))});
        else if (adapterUsable)
            rows.push_back({"Charger", std::to_string(*adapterWatts) + "W max"});
    }
    std::optional<double> load = system;
    if (!load && pack) {
        if (!isPluggedIn) load = -*pack;
        else if (input) load = *input - *pack;
    }
    if (load && *load >= 0.5) rows.push_back({"Mac is using", wattText(*load)});
    if (pack) {
        if (*pack >= 0.5) rows.push_back({"Battery", "+" + wattText(*pack) + ", charging"});
        else if (*pack <= -0.5) rows.push_back({"Battery", wattText(-*pack) + ", draining"});
        else if (isPluggedIn) rows.push_back({"Battery", "Holding steady"});
    }
    return rows;
}

std::optional<std::string> MacBattery::cyclesText() const {
    if (!cycleCount) return std::nullopt;
    if (!designCycles || *designCycles < 1) return std::to_string(*cycleCount);
    return std::to_string(*cycleCount) + " of " + std::to_string(*designCycles);
}

std::string MacBattery::stateText() const {
    const auto pack = finiteWatts(packWatts);
    if (isPluggedIn && pack && *pack <= -0.5) return "Plugged in, draining";
    if (isCharging) return "Charging";
    if (isFullyCharged) return isPluggedIn ? "Fully charged" : "On battery";
    return isPluggedIn ? "Plugged in, not charging" : "On battery";
}

// ---- BTDevice -------------------------------------------------------------------------

std::string BTDevice::barText(int level) { return level < 0 ? "\u2013" : std::to_string(level) + "%"; }

std::optional<int> BTDevice::wearableLevel() const {
    if (main) return main;
    if (left && right) return std::min(*left, *right);
    return left ? left : right;
}

bool BTDevice::isChargingCase() const {
    const std::string n = lowered(name);
    return n.size() >= 5 && n.compare(n.size() - 5, 5, " case") == 0;
}

std::string BTDevice::detailText() const {
    std::vector<std::string> parts;
    if (main) parts.push_back(std::to_string(*main) + "%");
    if (left) parts.push_back("L " + std::to_string(*left) + "%");
    if (right) parts.push_back("R " + std::to_string(*right) + "%");
    if (caseLevel) parts.push_back("Case " + std::to_string(*caseLevel) + "%");
    if (!parts.empty()) {
        std::string text = parts[0];
        for (size_t i = 1; i < parts.size(); ++i) text += "   " + parts[i];
        return text;
    }
    std::string text = "connected, level not reported by macOS";
    if (lastLevel && lastAt)
        text += " (last reported " + std::to_string(*lastLevel) + "% " + whenText(*lastAt, platform::Clock::wall()) + ")";
    if (auto hint = BTFrameworkLevels::rowHint()) text += "; " + *hint;
    return text;
}

std::string BTDevice::whenText(double moment, double now, const platform::intl::Calendar& calendar) {
    const auto minute = platform::intl::Calendar().component(platform::intl::CalendarField::minute, moment);
    const platform::intl::DateStyle style = posixDates();
    std::string clock = platform::intl::formatDate(moment, minute.value_or(0) != 0 ? "h:mma" : "ha", style);
    // The POSIX locale says "AM" and "PM"; these texts say "am" and "pm".
    if (clock.size() >= 2) clock = clock.substr(0, clock.size() - 2) + lowered(clock.substr(clock.size() - 2));
    if (calendar.isSameDay(moment, now)) return "at " + clock;
    if (auto yesterday = calendar.adding(platform::intl::CalendarField::day, -1, now);
        yesterday && calendar.isSameDay(moment, *yesterday))
        return "yesterday at " + clock;
    return "on " + platform::intl::formatDate(moment, "MMM d", style) + " at " + clock;
}

std::string BTDevice::firstExisting(const std::vector<std::string>& names) {
    for (const auto& n : names)
        if (platform::symbols::exists(n)) return n;
    return "dot.radiowaves.right";
}

std::optional<std::string> BTDevice::airpodsSymbol(const std::string& deviceName) {
    const std::string n = lowered(deviceName);
    if (!has(n, "airpod")) return std::nullopt;
    if (has(n, "case")) {
        if (has(n, "pro"))
            return firstExisting(
                {"airpods.pro.chargingcase.wireless.fill", "airpodspro.chargingcase.wireless.fill", "airpods.pro"});
        return firstExisting({"airpods.chargingcase.wireless.fill", "airpods.chargingcase.fill", "airpods"});
    }
    if (has(n, "max")) return firstExisting({"airpods.max", "airpodsmax"});
    if (has(n, "pro")) return firstExisting({"airpods.pro", "airpodspro"});
    return firstExisting({"airpods", "airpodspro"});
}

std::string BTDevice::symbolName() const {
    if (auto pods = airpodsSymbol(name)) return *pods;
    const std::string n = lowered(name);
    if (has(n, "beats") || has(n, "buds") || has(n, "headphone"))
        return !left && !right ? "headphones" : firstExisting({"earbuds", "airpodspro"});
    if (has(n, "mouse")) return "magicmouse";
    if (has(n, "keyboard")) return "keyboard";
    if (has(n, "trackpad")) return firstExisting({"trackpad", "rectangle.and.hand.point.up.left.fill"});
    if (has(n, "pencil")) return "applepencil";
    if (hasWord(n, "mic") || has(n, "microphone") || has(n, "wireless go") || has(n, "movemic"))
        return DeviceGlyph::clipMic;
    if (!category) return "dot.radiowaves.right";
    const std::string& k = *category;
    if (k == "Headset" || k == "Headphones") return "headphones";
    if (k == "Mouse") return "magicmouse";
    if (k == "Keyboard") return "keyboard";
    if (k == "Trackpad") return firstExisting({"trackpad", "rectangle.and.hand.point.up.left.fill"});
    if (k == "Speaker" || k == "Loudspeaker") return "hifispeaker";
    if (k == "Gamepad" || k == "Joystick") return "gamecontroller";
    return "dot.radiowaves.right";
}

// ---- BatteryReading -----------------------------------------------------------------

BatteryReading BatteryReading::empty() { return BatteryReading{std::nullopt, {}, platform::Clock::wall()}; }

} // namespace orv
