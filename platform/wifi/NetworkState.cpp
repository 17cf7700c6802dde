#include "platform/wifi/NetworkState.hpp"

#include <arpa/inet.h>

#include <cmath>
#include <tuple>

#include <nlohmann/json.hpp>

#include "platform/runloop/Clock.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/wifi/WiFiReadings.hpp"

namespace platform::netstate {
namespace {

using nlohmann::json;

// Far beyond any link, so a rate typed with a slip is refused.
constexpr double kMaxRate = 1e12;
constexpr double kCounterSpan = 4294967296.0;
// A link of a petabit and 64-bit counters that a double still holds exactly.
constexpr double kMaxSpeed = 1e15;
constexpr double kMax64 = 9007199254740992.0;

NetworkState fresh() {
    NetworkState s;
    wifi::Interface w;
    w.ssid = "Test User\u2019s  Home";
    w.knownNetworks = wifi::freshKnownNetworks(*w.ssid);
    w.lastNetwork = w.ssid;
    w.profilePasswords = {{*w.ssid, wifi::kFreshHomePassword}};
    w.scanScript = wifi::freshScanScript(*w.ssid);
    s.wifi = w;
    const double now = Clock::wall();
    s.interfaces.push_back({"lo0", "Loopback", "Loopback", 0, 0, 0, 0, now});
    // A quiet Mac: a little traffic on Wi-Fi, so the rates read something.
    s.interfaces.push_back({"en0", "IEEE80211", "Wi-Fi", 2000, 400, 0, 0, now, {{"192.168.1.20", "255.255.255.0"}}});
    s.interfaces.front().ipv4 = {{"127.0.0.1", "255.0.0.0"}};
    s.interfaces.back().router = "192.168.1.1";
    s.ipv4 = {"en0", "192.168.1.1"};
    s.hotspot = wifi::freshHotspotScript();
    return s;
}

std::optional<std::string> readAddresses(const json& e, const std::string& at, std::vector<network::IPv4Address>& out) {
    if (!e.contains("ipv4")) return std::nullopt;
    if (!e["ipv4"].is_array()) return at + ".ipv4: expected a list";
    for (const auto& a : e["ipv4"]) {
        if (!a.is_object() || !a.contains("address") || !a.contains("mask") || !a["address"].is_string() ||
            !a["mask"].is_string() || !isIPv4(a["address"].get<std::string>()) || !isIPv4(a["mask"].get<std::string>()))
            return at + ".ipv4: expected {\"address\", \"mask\"} in dotted quads";
        out.push_back({a["address"].get<std::string>(), a["mask"].get<std::string>()});
    }
    return std::nullopt;
}

std::optional<std::string> readGlobal(const json& g, const std::string& at, bool v6, network::IPv4Global& out) {
    if (!g.is_object()) return at + ": expected an object";
    for (auto [key, into] : {std::pair{"primary", &out.primaryInterface}, std::pair{"router", &out.router}}) {
        if (!g.contains(key) || g[key].is_null()) continue;
        if (!g[key].is_string() || g[key].get<std::string>().empty())
            return at + "." + key + ": expected a name or null";
        *into = g[key].get<std::string>();
    }
    if (out.router && !(v6 ? isIPv6(*out.router) : isIPv4(*out.router)))
        return at + (v6 ? ".router: expected an IPv6 address" : ".router: expected a dotted quad");
    return std::nullopt;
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
    double received = 0, sent = 0, speed = 0, baud = 0;
    for (auto r : {number("down", out.down, 0, kMaxRate), number("up", out.up, 0, kMaxRate),
                   number("received", received, 0, kCounterSpan - 1), number("sent", sent, 0, kCounterSpan - 1),
                   number("at", out.at, 0, 1e11), number("linkSpeed", speed, 0, kMaxSpeed),
                   number("baud", baud, 0, kMaxSpeed), number("received64", out.received64, 0, kMax64),
                   number("sent64", out.sent64, 0, kMax64)})
        if (r) return r;
    out.linkSpeed = uint64_t(speed);
    out.baud = uint64_t(baud);
    out.received64 = std::floor(out.received64);
    out.sent64 = std::floor(out.sent64);
    out.received = uint32_t(received);
    out.sent = uint32_t(sent);
    if (e.contains("router") && !e["router"].is_null()) {
        if (!e["router"].is_string() || !isIPv4(e["router"].get<std::string>()))
            return at + ".router: expected a dotted quad or null";
        out.router = e["router"].get<std::string>();
    }
    return readAddresses(e, at, out.ipv4);
}

const char* linkName(WiFiLease::Link l) {
    return l == WiFiLease::Link::Down ? "down" : l == WiFiLease::Link::Phone ? "phone" : "network";
}

StoredInterface* findInterface(NetworkState& s, const std::string& name) {
    for (auto& i : s.interfaces)
        if (i.name == name) return &i;
    return nullptr;
}

bool isPhoneNetwork(const NetworkState& s, const std::string& ssid) {
    for (const auto& [id, answer] : s.hotspot.answers)
        if (answer.ssid == ssid) return true;
    return false;
}

WiFiLease::Link linkNow(const NetworkState& s) {
    if (!s.wifi->powerOn || !s.wifi->ssid || s.wifi->ssid->empty()) return WiFiLease::Link::Down;
    return isPhoneNetwork(s, *s.wifi->ssid) ? WiFiLease::Link::Phone : WiFiLease::Link::Network;
}

// A file written before the link owned its addresses: taken as it stands,
// the link as the Wi-Fi client has it and the addresses as the network's.
WiFiLease leaseAsItStands(NetworkState& s) {
    WiFiLease l;
    if (!s.wifi) return l;
    l.link = linkNow(s);
    if (l.link != WiFiLease::Link::Network) return l;
    if (const StoredInterface* i = findInterface(s, s.wifi->name)) l.addresses = i->ipv4;
    l.hadRoute = s.ipv4.primaryInterface == s.wifi->name;
    if (l.hadRoute) l.router = s.ipv4.router;
    l.hadRoute6 = s.ipv6.primaryInterface == s.wifi->name;
    if (l.hadRoute6) l.router6 = s.ipv6.router;
    return l;
}

std::optional<std::string> readLease(const json& j, WiFiLease& l) {
    if (!j.is_object()) return "wifiLink: expected an object";
    if (j.contains("link")) {
        const json& k = j["link"];
        if (k == "down") l.link = WiFiLease::Link::Down;
        else if (k == "network") l.link = WiFiLease::Link::Network;
        else if (k == "phone") l.link = WiFiLease::Link::Phone;
        else return "wifiLink.link: expected down, network or phone";
    }
    if (auto why = readAddresses(j, "wifiLink", l.addresses)) return why;
    for (auto [key, into, v6] : {std::tuple{"router", &l.router, false}, std::tuple{"router6", &l.router6, true}}) {
        if (!j.contains(key) || j[key].is_null()) continue;
        if (!j[key].is_string() || !(v6 ? isIPv6(j[key].get<std::string>()) : isIPv4(j[key].get<std::string>())))
            return std::string("wifiLink.") + key + ": expected an address or null";
        *into = j[key].get<std::string>();
    }
    for (auto [key, into] : {std::pair{"hadRoute", &l.hadRoute}, std::pair{"hadRoute6", &l.hadRoute6}}) {
        if (!j.contains(key)) continue;
        if (!j[key].is_boolean()) return std::string("wifiLink.") + key + ": expected true or false";
        *into = j[key].get<bool>();
    }
    return std::nullopt;
}

simstate::Parsed<NetworkState> parse(const std::string& text) {
    simstate::Parsed<NetworkState> out;
    auto fail = [&](std::string why) {
        out.error = std::move(why);
        return out;
    };
    std::string unread;
    const json j = jsonio::parseBounded(text, &unread);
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
        s.ipv4 = fresh().ipv4;
    } else {
        if (!j["interfaces"].is_array()) return fail("interfaces: expected a list");
        for (size_t i = 0; i < j["interfaces"].size(); ++i) {
            StoredInterface e;
            if (auto why = readInterface(j["interfaces"][i], i, e)) return fail(*why);
            for (const auto& other : s.interfaces)
                if (other.name == e.name) return fail("interfaces[" + std::to_string(i) + "].name: " + e.name + " twice");
            s.interfaces.push_back(e);
        }
        if (!j.contains("ipv4")) {
            // A table written before IPv4 was kept: the fresh Mac's addresses
            // and route, where their interface exists.
            const NetworkState f = fresh();
            for (auto& i : s.interfaces)
                for (const auto& fi : f.interfaces)
                    if (fi.name == i.name && i.ipv4.empty()) i.ipv4 = fi.ipv4;
            for (const auto& i : s.interfaces)
                if (i.name == *f.ipv4.primaryInterface) s.ipv4 = f.ipv4;
        } else if (auto why = readGlobal(j["ipv4"], "ipv4", false, s.ipv4)) {
            return fail(*why);
        }
        if (j.contains("ipv6"))
            if (auto why = readGlobal(j["ipv6"], "ipv6", true, s.ipv6)) return fail(*why);
    }
    // A file written before the phones were scripted: the fresh Mac's phone.
    s.hotspot = wifi::freshHotspotScript();
    if (j.contains("hotspot"))
        if (std::string why = wifi::parseHotspotScript(j["hotspot"], s.hotspot); !why.empty()) return fail(why);
    if (!j.contains("wifiLink")) s.lease = leaseAsItStands(s);
    else if (auto why = readLease(j["wifiLink"], s.lease)) return fail(*why);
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
    for (const auto& i : s.interfaces) {
        json addresses = json::array();
        for (const auto& a : i.ipv4) addresses.push_back({{"address", a.address}, {"mask", a.mask}});
        j["interfaces"].push_back({{"name", i.name},
                                   {"type", i.type},
                                   {"displayName", i.displayName},
                                   {"down", i.down},
                                   {"up", i.up},
                                   {"received", i.received},
                                   {"sent", i.sent},
                                   {"at", i.at},
                                   {"ipv4", addresses},
                                   {"linkSpeed", i.linkSpeed},
                                   {"baud", i.baud},
                                   {"received64", i.received64},
                                   {"sent64", i.sent64},
                                   {"router", i.router ? json(*i.router) : json(nullptr)}});
    }
    j["ipv4"] = {{"primary", s.ipv4.primaryInterface ? json(*s.ipv4.primaryInterface) : json(nullptr)},
                 {"router", s.ipv4.router ? json(*s.ipv4.router) : json(nullptr)}};
    j["ipv6"] = {{"primary", s.ipv6.primaryInterface ? json(*s.ipv6.primaryInterface) : json(nullptr)},
                 {"router", s.ipv6.router ? json(*s.ipv6.router) : json(nullptr)}};
    j["hotspot"] = wifi::hotspotScriptJson(s.hotspot);
    json kept = json::array();
    for (const auto& a : s.lease.addresses) kept.push_back({{"address", a.address}, {"mask", a.mask}});
    j["wifiLink"] = {{"link", linkName(s.lease.link)},
                     {"ipv4", std::move(kept)},
                     {"router", s.lease.router ? json(*s.lease.router) : json(nullptr)},
                     {"router6", s.lease.router6 ? json(*s.lease.router6) : json(nullptr)},
                     {"hadRoute", s.lease.hadRoute},
                     {"hadRoute6", s.lease.hadRoute6}};
    return j.dump(1);
}

} // namespace

bool isIPv4(const std::string& text) {
    in_addr a{};
    return ::inet_pton(AF_INET, text.c_str(), &a) == 1;
}

bool isIPv6(const std::string& text) {
    in6_addr a{};
    return ::inet_pton(AF_INET6, text.c_str(), &a) == 1;
}

void settleWiFiLink(NetworkState& s) {
    if (!s.wifi) return;
    WiFiLease& l = s.lease;
    const WiFiLease::Link to = linkNow(s);
    if (to == l.link) return;
    const std::string& name = s.wifi->name;
    StoredInterface* own = findInterface(s, name);
    const bool routed = s.ipv4.primaryInterface == name;
    const bool routed6 = s.ipv6.primaryInterface == name;

    // Leaving: keep what an ordinary network gave, for the next join.
    if (l.link == WiFiLease::Link::Network) {
        l.addresses = own ? own->ipv4 : std::vector<network::IPv4Address>{};
        l.router = routed ? s.ipv4.router : own ? own->router : std::nullopt;
        l.router6 = routed6 ? s.ipv6.router : std::nullopt;
        l.hadRoute6 = routed6;
    }
    if (l.link != WiFiLease::Link::Down) l.hadRoute = routed;
    if (own) own->ipv4.clear();
    if (routed) {
        // The route falls back to another interface that holds an address, or to none.
        s.ipv4 = {};
        for (const auto& i : s.interfaces)
            if (i.name != name && i.type != "Loopback" && !i.ipv4.empty()) {
                s.ipv4 = {i.name, i.router};
                break;
            }
    }
    if (routed6) s.ipv6 = {};

    // Arriving.
    l.link = to;
    if (to == WiFiLease::Link::Down || !own) return;
    const bool takesRoute = l.hadRoute || !s.ipv4.primaryInterface;
    if (to == WiFiLease::Link::Phone) {
        own->ipv4 = {{kPhoneAddress, kPhoneMask}};
        if (takesRoute) s.ipv4 = {name, std::string(kPhoneRouter)};
        return;
    }
    own->ipv4 = l.addresses;
    if (takesRoute) s.ipv4 = {name, l.router};
    if (l.hadRoute6 && !s.ipv6.primaryInterface) s.ipv6 = {name, l.router6};
}

simstate::StateFile<NetworkState>& file() {
    // Never destroyed: threads may still read it while the process exits.
    static auto* f = new simstate::StateFile<NetworkState>("network.json", parse, serialize, fresh);
    return *f;
}

} // namespace platform::netstate
