#include "tools/simmac/Companion.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/bluetooth/Bluetooth.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"

namespace simmac {
namespace {

constexpr const char* kCompanionChanged = "com.zentrova.sallowmere.bluetooth.changed";

std::string companionScriptPath() { return platform::fs::join(platform::fs::simmacRoot(), "sallowmere.json"); }

nlohmann::json companionReadScript() {
    const auto text = platform::fs::readFile(companionScriptPath());
    nlohmann::json j = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    return j.is_object() ? j : nlohmann::json::object();
}

bool companionWriteScript(const nlohmann::json& j) {
    return bool(platform::fs::writeSafe(companionScriptPath(), j.dump() + "\n"));
}

int companionHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string companionDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() + 0 && companionHex(s[i + 1]) >= 0 && companionHex(s[i + 2]) >= 0) {
            out.push_back(char(companionHex(s[i + 1]) * 16 + companionHex(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i] == '+' ? ' ' : s[i]);
        }
    }
    return out;
}

// "aa-bb-…" or "AA:BB:…" alike.
std::string companionAddressKey(std::string a) {
    for (char& c : a) c = c == '-' ? ':' : char(std::tolower(static_cast<unsigned char>(c)));
    return a;
}

} // namespace

int companionAct(const std::vector<std::string>& args) {
    const std::string prefix = "sallowmere://bluetooth?";
    if (args.size() != 1 || args[0].rfind(prefix, 0) != 0) {
        std::fputs("usage: simmac-tool sallowmere sallowmere://bluetooth?do=…\n", stderr);
        return 2;
    }
    std::map<std::string, std::string> query;
    const std::string q = args[0].substr(prefix.size());
    for (size_t at = 0; at <= q.size();) {
        const size_t end = std::min(q.find('&', at), q.size());
        const std::string item = q.substr(at, end - at);
        const size_t eq = item.find('=');
        if (eq != std::string::npos) query.emplace(companionDecode(item.substr(0, eq)), companionDecode(item.substr(eq + 1)));
        at = end + 1;
    }
    nlohmann::json script = companionReadScript();
    const double delay = script.value("delay", 1.0);
    bool ok = script.value("next", std::string("ok")) != "fail";
    if (script.contains("next")) {
        script.erase("next"); // scripts one answer
        (void)companionWriteScript(script);
    }
    if (delay > 0 && std::isfinite(delay)) std::this_thread::sleep_for(std::chrono::duration<double>(std::min(delay, 120.0)));

    const std::string verb = query["do"];
    const auto address = query.count("address") ? std::optional<std::string>(query["address"]) : std::nullopt;
    if (ok && verb == "power" && query.count("on")) {
        ok = platform::bluetooth::setPowered(query["on"] == "1");
    } else if (ok && (verb == "connect" || verb == "disconnect") && address) {
        const auto state = platform::bluetooth::state();
        const auto it = std::find_if(state.devices.begin(), state.devices.end(), [&](const auto& d) {
            return companionAddressKey(d.address) == companionAddressKey(*address);
        });
        if (it == state.devices.end() || !state.powered) {
            ok = false;
        } else {
            auto device = *it;
            device.connected = verb == "connect";
            ok = platform::bluetooth::putDevice(device);
        }
    } else {
        ok = false;
    }
    platform::UserInfo info{{"ok", ok}};
    if (address) info["address"] = *address;
    const auto posted = platform::DistributedNotificationCenter::defaultCenter().post(kCompanionChanged, std::nullopt, info);
    return posted ? 0 : 1;
}

int companionScript(const std::vector<std::string>& a) {
    nlohmann::json script = companionReadScript();
    if (a.size() == 2 && a[0] == "delay") {
        char* end = nullptr;
        const double seconds = std::strtod(a[1].c_str(), &end);
        if (!end || *end || !std::isfinite(seconds) || seconds < 0 || seconds > 120) {
            std::fputs("simmac: the delay is seconds from 0 to 120\n", stderr);
            return 2;
        }
        script["delay"] = seconds;
    } else if (a.size() == 2 && a[0] == "next" && (a[1] == "ok" || a[1] == "fail")) {
        script["next"] = a[1];
    } else {
        std::fputs("usage: simmac sibling sallowmere delay <seconds> | next ok|fail\n", stderr);
        return 2;
    }
    if (companionWriteScript(script)) return 0;
    std::fputs("simmac: the companion's script could not be written\n", stderr);
    return 1;
}

} // namespace simmac
