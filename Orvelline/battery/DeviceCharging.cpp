#include "Orvelline/battery/DeviceCharging.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <string_view>

#include "Orvelline/battery/DeviceConnection.hpp"
#include "platform/intl/Scalars.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/power/PowerSources.hpp"

namespace orv::DeviceCharging {

const std::set<std::string>& genericWords() {
    static const std::set<std::string> generic = {
        "usb",       "hub",       "port",       "wireless", "wireles",  "device",  "bluetooth",
        "audio",     "the",       "and",        "composite", "interface", "controller", "receiver",
        "generic",   "hid",       "inc",        "ltd",      "co"};
    return generic;
}

std::set<std::string> words(const std::string& name) {
    std::set<std::string> out;
    std::u32string run;
    auto endRun = [&] {
        if (run.size() >= 2) {
            std::string word = platform::intl::utf8(run);
            if (!genericWords().count(word)) out.insert(std::move(word));
        }
        run.clear();
    };
    // Curly quotes and the no-break spaces only separate; with them out of
    // the way most names are ASCII and need no Unicode tables.
    std::string plain = name;
    for (const char* separator : {"\u00A0", "\u202F", "\u2009", "\u2019", "\u2018"})
        for (size_t at = plain.find(separator); at != std::string::npos; at = plain.find(separator, at))
            plain.replace(at, std::string_view(separator).size(), " ");
    const bool ascii = std::all_of(plain.begin(), plain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        for (char c : plain) {
            if (std::isalnum(static_cast<unsigned char>(c))) run.push_back(char32_t(std::tolower(static_cast<unsigned char>(c))));
            else endRun();
        }
        endRun();
        return out;
    }
    for (char32_t c : platform::intl::scalars(platform::intl::lower(name))) {
        if (platform::intl::isLetterOrNumber(c)) run.push_back(c);
        else endRun();
    }
    endRun();
    return out;
}

namespace {

bool twoInCommon(const std::set<std::string>& a, const std::set<std::string>& b) {
    size_t shared = 0;
    for (const std::string& w : a) shared += b.count(w);
    return shared >= 2;
}

} // namespace

bool sameDevice(const std::string& bluetoothName, const std::string& usbName) {
    return twoInCommon(words(bluetoothName), words(usbName));
}

bool isCharging(bool reportsCharging, std::optional<int> level, bool onUSB) {
    return reportsCharging || (onUSB && level && *level < 100);
}

std::vector<BTDevice> mark(std::vector<BTDevice> devices, const std::set<std::string>& reportedCharging,
                           const std::vector<std::string>& usbNames) {
    std::set<std::string> reported;
    for (const std::string& name : reportedCharging) reported.insert(DeviceConnection::norm(name));
    std::map<std::string, size_t> attached;
    for (const std::string& u : usbNames) ++attached[u];
    std::vector<bool> onUSB(devices.size(), false);
    std::vector<std::set<std::string>> deviceWords;
    if (!attached.empty())
        for (const BTDevice& d : devices) deviceWords.push_back(words(d.name));
    for (const auto& [usbName, count] : attached) {
        const std::set<std::string> usbWords = words(usbName);
        std::vector<size_t> matches;
        for (size_t i = 0; i < devices.size(); ++i)
            if (twoInCommon(deviceWords[i], usbWords)) matches.push_back(i);
        // More matches than cables: which one is plugged in cannot be told.
        if (matches.empty() || matches.size() > count) continue;
        for (size_t i : matches) onUSB[i] = true;
    }
    for (size_t i = 0; i < devices.size(); ++i) {
        BTDevice& d = devices[i];
        d.charging = isCharging(reported.count(DeviceConnection::norm(d.name)) > 0, d.wearableLevel(), onUSB[i]);
    }
    return devices;
}

std::vector<std::string> usbProductNames() { return platform::power::usbProductNames(); }

void selfTest(const BatterySelfTest::Check& check) {
    const std::string mic = "DJI Mic 3 TX-a1b2c3", micOnUSB = "Wireles Mic Tx";
    check(sameDevice(mic, micOnUSB),
          "device charging: the DJI Mic 3 on USB (\"Wireles Mic Tx\") is the same device as its Bluetooth name");
    check(!sameDevice("WH-1000XM6", micOnUSB) && !sameDevice(mic, "4-Port USB 2.0 Hub"),
          "negative control: headphones and a hub never match the mic on USB");
    check(!sameDevice("DJI Mic 3 RX", micOnUSB),
          "negative control: one shared word (mic) is not a match; the receiver is not the transmitter");
    check(sameDevice("Magic Keyboard", "Magic Keyboard"), "device charging: a keyboard on its own USB-C cable matches itself");
    check(isCharging(false, 30, true), "device charging: on this Mac's USB at 30% reads charging, though Bluetooth says discharging");
    check(!isCharging(false, 100, true), "device charging: full on USB is not charging");
    check(isCharging(true, std::nullopt, false), "device charging: macOS's own Is Charging flag is enough on its own");
    check(!isCharging(false, 50, false), "negative control: off USB with no flag is not charging");

    auto level = [](std::string name, int main) {
        BTDevice d;
        d.name = std::move(name);
        d.main = main;
        return d;
    };
    auto charging = [](const std::vector<BTDevice>& ds) {
        std::vector<bool> out;
        for (const BTDevice& d : ds) out.push_back(d.charging);
        return out;
    };
    const auto bar = mark({level(mic, 30), level("WH-1000XM6", 91)}, {}, {micOnUSB, "4-Port USB 2.0 Hub"});
    check(charging(bar) == std::vector<bool>{true, false},
          "device charging: the measured 2026-11-10 bar marks the mic charging and the headphones not");
    const std::vector<BTDevice> pair = {level("DJI Mic 3 TX-aaa111", 50), level("DJI Mic 3 TX-bbb222", 60)};
    check(charging(mark(pair, {}, {micOnUSB})) == std::vector<bool>{false, false},
          "decoy: one transmitter on USB does not draw a bolt on both (which one is plugged in is unknown)");
    check(charging(mark(pair, {}, {micOnUSB, micOnUSB})) == std::vector<bool>{true, true},
          "control: both transmitters on USB both read charging");
    check(charging(mark(pair, {"DJI Mic 3 TX-bbb222"}, {micOnUSB})) == std::vector<bool>{false, true},
          "control: macOS's own flag still marks the one it names");
    check(charging(mark({level("Test User\u2019s AirPods Pro 3", 40)}, {"Test User's AirPods Pro 3"}, {})) ==
              std::vector<bool>{true},
          "macOS's flag matches across a curly and a straight apostrophe");
}

} // namespace orv::DeviceCharging
