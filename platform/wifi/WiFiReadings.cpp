#include "platform/wifi/WiFiReadings.hpp"

#include <cmath>

namespace platform::wifi {

using nlohmann::json;

std::vector<std::string> freshKnownNetworks(const std::string& home) { return {home, "Harbor Library"}; }

ScanScript freshScanScript(const std::string& home) {
    auto seen = [](std::string name, int rssi, Channel ch, std::vector<int> security,
                   std::optional<std::string> password) {
        return ScanScript::Sighting{ScannedNetwork{std::move(name), rssi, ch, std::move(security)}, std::move(password)};
    };
    ScanScript s;
    s.sightings = {
        seen(home, -52, {2, 149, 3}, {4}, kFreshHomePassword),
        seen(home, -47, {1, 6, 1}, {4}, kFreshHomePassword),
        seen("Harbor Library", -78, {1, 11, 1}, {0}, std::nullopt),
        seen("Quill & Co Guest", -71, {2, 44, 2}, {4}, "quill-guest"),
        seen("Maple Street 6E", -74, {3, 37, 4}, {11}, "maple-six"),
        seen("Campus Secure", -80, {2, 100, 3}, {9}, std::nullopt),
    };
    return s;
}

namespace {

json channelJson(const std::optional<Channel>& c) {
    return c ? json{{"band", c->band}, {"number", c->number}, {"width", c->width}} : json(nullptr);
}

// A channel object or null into `into`; empty when it reads, else why not.
std::string readChannel(const json& c, const std::string& where, std::optional<Channel>& into) {
    if (c.is_null()) {
        into.reset();
        return {};
    }
    if (!c.is_object()) return where + ": expected an object or null";
    Channel ch;
    auto part = [&](const char* key, int lo, int hi, int& v) {
        if (!c.contains(key) || !c[key].is_number_integer()) return false;
        const long long n = c[key].get<long long>();
        if (n < lo || n > hi) return false;
        v = static_cast<int>(n);
        return true;
    };
    if (!part("band", 0, 3, ch.band)) return where + ".band: expected 0 to 3";
    if (!part("number", 1, 233, ch.number)) return where + ".number: expected 1 to 233";
    if (!part("width", 0, 4, ch.width)) return where + ".width: expected 0 to 4";
    into = ch;
    return {};
}

json networkJson(const ScannedNetwork& n) {
    return json{{"ssid", n.ssid ? json(*n.ssid) : json(nullptr)},
                {"rssi", n.rssi},
                {"channel", channelJson(n.channel)},
                {"security", n.securityTypes}};
}

std::string readNetwork(const json& j, const std::string& where, ScannedNetwork& n) {
    if (!j.is_object()) return where + ": expected an object";
    if (j.contains("ssid") && !j["ssid"].is_null()) {
        if (!j["ssid"].is_string()) return where + ".ssid: expected a name or null";
        n.ssid = j["ssid"].get<std::string>();
    }
    if (!j.contains("rssi") || !j["rssi"].is_number_integer() || j["rssi"].get<long long>() < -127 ||
        j["rssi"].get<long long>() > 0)
        return where + ".rssi: expected dBm from -127 to 0";
    n.rssi = static_cast<int>(j["rssi"].get<long long>());
    if (j.contains("channel"))
        if (std::string why = readChannel(j["channel"], where + ".channel", n.channel); !why.empty()) return why;
    if (j.contains("security")) {
        const json& sec = j["security"];
        if (!sec.is_array()) return where + ".security: expected a list of security types";
        for (const json& t : sec) {
            if (!t.is_number_integer() || t.get<long long>() < 0 || t.get<long long>() > 15)
                return where + ".security: expected types from 0 to 15";
            n.securityTypes.push_back(static_cast<int>(t.get<long long>()));
        }
    }
    return {};
}

std::string readScanScript(const json& j, ScanScript& s) {
    if (!j.is_object()) return "wifi.scans: expected an object";
    s = ScanScript{};
    if (j.contains("sightings")) {
        if (!j["sightings"].is_array()) return "wifi.scans.sightings: expected a list";
        for (const json& e : j["sightings"]) {
            ScanScript::Sighting seen;
            if (std::string why = readNetwork(e, "wifi.scans.sightings", seen.network); !why.empty()) return why;
            if (e.contains("password") && !e["password"].is_null()) {
                if (!e["password"].is_string()) return "wifi.scans.sightings.password: expected text";
                seen.password = e["password"].get<std::string>();
            }
            if (e.contains("appearsAt") && !e["appearsAt"].is_null()) {
                if (!e["appearsAt"].is_number() || !std::isfinite(e["appearsAt"].get<double>()))
                    return "wifi.scans.sightings.appearsAt: expected a time";
                seen.appearsAt = e["appearsAt"].get<double>();
            }
            s.sightings.push_back(std::move(seen));
        }
    }
    if (j.contains("delay")) {
        if (!j["delay"].is_number() || !(j["delay"].get<double>() >= 0 && j["delay"].get<double>() <= 3600))
            return "wifi.scans.delay: expected seconds from 0 to 3600";
        s.delay = j["delay"].get<double>();
    }
    if (j.contains("fail")) {
        if (!j["fail"].is_boolean()) return "wifi.scans.fail: expected true or false";
        s.fail = j["fail"].get<bool>();
    }
    if (j.contains("asked")) {
        if (!j["asked"].is_number_integer() || j["asked"].get<long long>() < 0 ||
            j["asked"].get<long long>() > 1'000'000'000)
            return "wifi.scans.asked: expected a count";
        s.asked = static_cast<int>(j["asked"].get<long long>());
    }
    if (j.contains("lastResult") && !j["lastResult"].is_null()) {
        if (!j["lastResult"].is_array()) return "wifi.scans.lastResult: expected a list or null";
        s.lastResult.emplace();
        for (const json& e : j["lastResult"]) {
            ScannedNetwork n;
            if (std::string why = readNetwork(e, "wifi.scans.lastResult", n); !why.empty()) return why;
            s.lastResult->push_back(std::move(n));
        }
    }
    return {};
}

json scanScriptJson(const ScanScript& s) {
    json sightings = json::array();
    for (const auto& seen : s.sightings) {
        json e = networkJson(seen.network);
        if (seen.password) e["password"] = *seen.password;
        if (seen.appearsAt) e["appearsAt"] = *seen.appearsAt;
        sightings.push_back(std::move(e));
    }
    json j{{"sightings", std::move(sightings)}, {"delay", s.delay}, {"fail", s.fail}, {"asked", s.asked}};
    if (s.lastResult) {
        j["lastResult"] = json::array();
        for (const auto& n : *s.lastResult) j["lastResult"].push_back(networkJson(n));
    } else {
        j["lastResult"] = nullptr;
    }
    return j;
}

bool isText(const json& v) { return v.is_string(); }

// The saved profiles' passwords, the scripted joins and the power's script.
std::string readJoining(const json& w, Interface& i) {
    if (w.contains("profilePasswords")) {
        const json& p = w["profilePasswords"];
        if (!p.is_object()) return "wifi.profilePasswords: expected names with their passwords";
        i.profilePasswords.clear();
        for (const auto& [name, v] : p.items()) {
            if (!isText(v)) return "wifi.profilePasswords: expected names with their passwords";
            i.profilePasswords[name] = v.get<std::string>();
        }
    }
    if (w.contains("joins")) {
        if (!w["joins"].is_array()) return "wifi.joins: expected a list";
        i.joinScripts.clear();
        for (const json& e : w["joins"]) {
            JoinScript j;
            if (!e.is_object() || !e.contains("ssid") || !isText(e["ssid"])) return "wifi.joins.ssid: expected a name";
            j.ssid = e["ssid"].get<std::string>();
            if (e.contains("band") && !e["band"].is_null()) {
                if (!e["band"].is_number_integer() || e["band"].get<long long>() < 0 || e["band"].get<long long>() > 3)
                    return "wifi.joins.band: expected 0 to 3";
                j.band = int(e["band"].get<long long>());
            }
            if (e.contains("password") && !e["password"].is_null()) {
                if (!isText(e["password"])) return "wifi.joins.password: expected text";
                j.password = e["password"].get<std::string>();
            }
            if (e.contains("code") && !e["code"].is_null()) {
                if (!e["code"].is_number_integer() || e["code"].get<long long>() < -100000 ||
                    e["code"].get<long long>() > 100000)
                    return "wifi.joins.code: expected an error code";
                j.code = int(e["code"].get<long long>());
            }
            if (e.contains("delay")) {
                if (!e["delay"].is_number() || !(e["delay"].get<double>() >= 0 && e["delay"].get<double>() <= 3600))
                    return "wifi.joins.delay: expected seconds from 0 to 3600";
                j.delay = e["delay"].get<double>();
            }
            i.joinScripts.push_back(std::move(j));
        }
    }
    if (w.contains("lastNetwork") && !w["lastNetwork"].is_null()) {
        if (!isText(w["lastNetwork"])) return "wifi.lastNetwork: expected a name or null";
        i.lastNetwork = w["lastNetwork"].get<std::string>();
    }
    if (w.contains("rejoinAt") && !w["rejoinAt"].is_null()) {
        if (!w["rejoinAt"].is_number() || !std::isfinite(w["rejoinAt"].get<double>()))
            return "wifi.rejoinAt: expected a time or null";
        i.rejoinAt = w["rejoinAt"].get<double>();
    }
    if (w.contains("powerRefusal") && !w["powerRefusal"].is_null()) {
        if (!isText(w["powerRefusal"])) return "wifi.powerRefusal: expected text or null";
        i.powerRefusal = w["powerRefusal"].get<std::string>();
    }
    if (w.contains("staysOff")) {
        if (!w["staysOff"].is_boolean()) return "wifi.staysOff: expected true or false";
        i.staysOff = w["staysOff"].get<bool>();
    }
    return {};
}

json joiningJson(const Interface& i) {
    json joins = json::array();
    for (const auto& j : i.joinScripts) {
        json e{{"ssid", j.ssid}, {"delay", j.delay}};
        e["band"] = j.band ? json(*j.band) : json(nullptr);
        e["password"] = j.password ? json(*j.password) : json(nullptr);
        e["code"] = j.code ? json(*j.code) : json(nullptr);
        joins.push_back(std::move(e));
    }
    return joins;
}

} // namespace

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
    if (w.contains("channel"))
        if (std::string why = readChannel(w["channel"], "wifi.channel", i.channel); !why.empty()) return why;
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
    if (w.contains("scans"))
        if (std::string why = readScanScript(w["scans"], i.scanScript); !why.empty()) return why;
    return readJoining(w, i);
}

void serializeReadings(const Interface& i, json& w) {
    w["rssi"] = i.rssi;
    w["noise"] = i.noise;
    w["txRate"] = i.txRate;
    w["channel"] = channelJson(i.channel);
    w["phy"] = i.phy;
    if (!i.security) w["security"] = nullptr;
    else if (*i.security == kSecurityUnknown) w["security"] = "unknown";
    else w["security"] = *i.security;
    w["known"] = i.knownNetworks;
    w["scans"] = scanScriptJson(i.scanScript);
    w["profilePasswords"] = i.profilePasswords;
    w["joins"] = joiningJson(i);
    w["lastNetwork"] = i.lastNetwork ? json(*i.lastNetwork) : json(nullptr);
    w["rejoinAt"] = i.rejoinAt ? json(*i.rejoinAt) : json(nullptr);
    w["powerRefusal"] = i.powerRefusal ? json(*i.powerRefusal) : json(nullptr);
    w["staysOff"] = i.staysOff;
}

} // namespace platform::wifi
