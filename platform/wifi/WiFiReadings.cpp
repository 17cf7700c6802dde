#include "platform/wifi/WiFiReadings.hpp"

namespace platform::wifi {

using nlohmann::json;

std::vector<std::string> freshKnownNetworks(const std::string& home) { return {home, "Harbor Library"}; }

std::string parseReadings(const json& w, Interface& i) {
    auto integer = [&](const char* key, int lo, int hi, int& into) -> bool {
        if (!w.contains(key)) return true;
        const json& v = w[key];
        if (!v.is_number_integer() || v.get<long long>() < lo || v.get<long long>() > hi) return false;
        into = static_cast<int>(v.get<long long>());
        return true;
    };
    if (!integer("rssi", -127, 0, i.rssi)) return "wifi.rssi: expected dBm from -127 to 0";
    if (!integer("noise", -127, 0, i.noise)) return "wifi.noise: expected dBm from -127 to 0";
    if (!integer("phy", 0, 7, i.phy)) return "wifi.phy: expected 0 to 7";
    if (w.contains("txRate")) {
        const json& v = w["txRate"];
        if (!v.is_number() || !(v.get<double>() >= 0 && v.get<double>() <= 100000))
            return "wifi.txRate: expected Mb/s from 0 to 100000";
        i.txRate = v.get<double>();
    }
    if (w.contains("channel")) {
        const json& c = w["channel"];
        if (c.is_null()) {
            i.channel.reset();
        } else {
            if (!c.is_object()) return "wifi.channel: expected an object or null";
            Channel ch;
            auto part = [&](const char* key, int lo, int hi, int& into) {
                if (!c.contains(key) || !c[key].is_number_integer()) return false;
                const long long v = c[key].get<long long>();
                if (v < lo || v > hi) return false;
                into = static_cast<int>(v);
                return true;
            };
            if (!part("band", 0, 3, ch.band)) return "wifi.channel.band: expected 0 to 3";
            if (!part("number", 1, 233, ch.number)) return "wifi.channel.number: expected 1 to 233";
            if (!part("width", 0, 4, ch.width)) return "wifi.channel.width: expected 0 to 4";
            i.channel = ch;
        }
    }
    if (w.contains("security")) {
        const json& v = w["security"];
        if (v.is_null()) i.security.reset();
        else if (v == "unknown") i.security = kSecurityUnknown;
        else if (v.is_number_integer() && v.get<long long>() >= 0 && v.get<long long>() <= 15)
            i.security = static_cast<int>(v.get<long long>());
        else return "wifi.security: expected 0 to 15, \"unknown\" or null";
    }
    if (w.contains("known")) {
        const json& k = w["known"];
        if (!k.is_array()) return "wifi.known: expected a list of network names";
        i.knownNetworks.clear();
        for (const json& n : k) {
            if (!n.is_string() || n.get<std::string>().empty()) return "wifi.known: expected a list of network names";
            i.knownNetworks.push_back(n.get<std::string>());
        }
    }
    return {};
}

void serializeReadings(const Interface& i, json& w) {
    w["rssi"] = i.rssi;
    w["noise"] = i.noise;
    w["txRate"] = i.txRate;
    w["channel"] = i.channel ? json{{"band", i.channel->band}, {"number", i.channel->number}, {"width", i.channel->width}}
                             : json(nullptr);
    w["phy"] = i.phy;
    if (!i.security) w["security"] = nullptr;
    else if (*i.security == kSecurityUnknown) w["security"] = "unknown";
    else w["security"] = *i.security;
    w["known"] = i.knownNetworks;
}

} // namespace platform::wifi
