#include "platform/wifi/NetworkState.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/runloop/Clock.hpp"
#include "platform/simstate/JsonReader.hpp"
#include "platform/wifi/WiFiReadings.hpp"

namespace platform::netstate {
namespace {

using nlohmann::json;

// Far beyond any link, so a rate typed with a slip is refused.
constexpr double kMaxRate = 1e12;
constexpr double kCounterSpan = 4294967296.0;

NetworkState fresh() {
    NetworkState s;
    wifi::Interface w;
    w.ssid = "Test User\u2019s  Home";
    w.knownNetworks = wifi::freshKnownNetworks(*w.ssid);
    w.scanScript = wifi::freshScanScript(*w.ssid);
    s.wifi = w;
    const double now = Clock::wall();
    s.interfaces.push_back({"lo0", "Loopback", "Loopback", 0, 0, 0, 0, now});
    // A quiet Mac: a little traffic on Wi-Fi, so the rates read something.
    s.interfaces.push_back({"en0", "IEEE80211", "Wi-Fi", 2000, 400, 0, 0, now});
    s.hotspot = wifi::freshHotspotScript();
    return s;
}

std::optional<std::string> readInterface(const json& e, size_t i, StoredInterface& out) {
    const std::string at = "interfaces[" + std::to_string(i) + "]";
    if (!e.is_object()) return at + ": expected an object";
    auto text = [&](const char* key, std::string& into, bool required) -> std::optional<std::string> {
        if (!e.contains(key)) {
            if (required) return at + "." + key + ": missing";
            return std::nullopt;
        }
        if (!e[key].is_string() || (required && e[key].get<std::string>().empty()))
            return at + "." + key + ": expected a name";
        into = e[key].get<std::string>();
        return std::nullopt;
    };
    auto number = [&](const char* key, double& into, double lo, double hi) -> std::optional<std::string> {
        if (!e.contains(key)) return std::nullopt;
        if (!e[key].is_number()) return at + "." + key + ": expected a number";
        const double v = e[key].get<double>();
        if (!std::isfinite(v) || v < lo || v > hi) return at + "." + key + ": out of range";
        into = v;
        return std::nullopt;
    };
    if (auto why = text("name", out.name, true)) return why;
    if (auto why = text("type", out.type, true)) return why;
    out.displayName = out.name;
    if (auto why = text("displayName", out.displayName, false)) return why;
    double received = 0, sent = 0;
    for (auto r : {number("down", out.down, 0, kMaxRate), number("up", out.up, 0, kMaxRate),
                   number("received", received, 0, kCounterSpan - 1), number("sent", sent, 0, kCounterSpan - 1),
                   number("at", out.at, 0, 1e11)})
        if (r) return r;
    out.received = uint32_t(received);
    out.sent = uint32_t(sent);
    return std::nullopt;
}

simstate::Parsed<NetworkState> parse(const std::string& text) {
    simstate::Parsed<NetworkState> out;
    auto fail = [&](std::string why) {
        out.error = std::move(why);
        return out;
    };
    std::string unread;
    const json j = simstate::parseBounded(text, &unread);
    if (j.is_discarded()) return fail(unread);
    if (!j.is_object()) return fail("not a JSON object");
    NetworkState s;
    if (j.contains("wifi") && !j["wifi"].is_null()) {
        const json& w = j["wifi"];
        if (!w.is_object()) return fail("wifi: expected an object or null");
        wifi::Interface i;
        if (w.contains("interface")) {
            if (!w["interface"].is_string() || w["interface"].get<std::string>().empty())
                return fail("wifi.interface: expected a name such as en0");
            i.name = w["interface"].get<std::string>();
        }
        if (w.contains("powerOn")) {
            if (!w["powerOn"].is_boolean()) return fail("wifi.powerOn: expected true or false");
            i.powerOn = w["powerOn"].get<bool>();
        }
        if (w.contains("ssid") && !w["ssid"].is_null()) {
            if (!w["ssid"].is_string()) return fail("wifi.ssid: expected a network name or null");
            i.ssid = w["ssid"].get<std::string>();
        }
        if (std::string why = wifi::parseReadings(w, i); !why.empty()) return fail(why);
        s.wifi = i;
    }
    if (!j.contains("interfaces")) {
        // A file written before the table existed: the fresh Mac's table.
        s.interfaces = fresh().interfaces;
    } else {
        if (!j["interfaces"].is_array()) return fail("interfaces: expected a list");
        for (size_t i = 0; i < j["interfaces"].size(); ++i) {
            StoredInterface e;
            if (auto why = readInterface(j["interfaces"][i], i, e)) return fail(*why);
            for (const auto& other : s.interfaces)
                if (other.name == e.name) return fail("interfaces[" + std::to_string(i) + "].name: " + e.name + " twice");
            s.interfaces.push_back(e);
        }
    }
    // A file written before the phones were scripted: the fresh Mac's phone.
    s.hotspot = wifi::freshHotspotScript();
    if (j.contains("hotspot"))
        if (std::string why = wifi::parseHotspotScript(j["hotspot"], s.hotspot); !why.empty()) return fail(why);
    out.value = std::move(s);
    return out;
}

std::string serialize(const NetworkState& s) {
    json j = json::object();
    if (s.wifi) {
        j["wifi"] = {{"interface", s.wifi->name}, {"powerOn", s.wifi->powerOn}};
        j["wifi"]["ssid"] = s.wifi->ssid ? json(*s.wifi->ssid) : json(nullptr);
        wifi::serializeReadings(*s.wifi, j["wifi"]);
    } else {
        j["wifi"] = nullptr;
    }
    j["interfaces"] = json::array();
    for (const auto& i : s.interfaces)
        j["interfaces"].push_back({{"name", i.name},
                                   {"type", i.type},
                                   {"displayName", i.displayName},
                                   {"down", i.down},
                                   {"up", i.up},
                                   {"received", i.received},
                                   {"sent", i.sent},
                                   {"at", i.at}});
    j["hotspot"] = wifi::hotspotScriptJson(s.hotspot);
    return j.dump(1);
}

} // namespace

simstate::StateFile<NetworkState>& file() {
    static simstate::StateFile<NetworkState> f("network.json", parse, serialize, fresh);
    return f;
}

} // namespace platform::netstate
