#include "platform/wifi/Network.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/runloop/Clock.hpp"
#include "platform/wifi/NetworkState.hpp"

namespace platform::network {
namespace {

using netstate::NetworkState;
using netstate::StoredInterface;

constexpr double kCounterSpan = 4294967296.0;
constexpr double kMaxRate = 1e12;

std::string& problem() {
    static thread_local std::string p;
    return p;
}

// A 32-bit counter `seconds` after it read `base` at `rate` bytes a second.
uint32_t advanced(uint32_t base, double rate, double seconds) {
    const double grown = std::floor(rate * std::max(0.0, seconds));
    return uint32_t(std::fmod(double(base) + grown, kCounterSpan));
}

// A 64-bit counter the same way; it does not wrap.
uint64_t advanced64(double base, double rate, double seconds) {
    return uint64_t(base + std::floor(rate * std::max(0.0, seconds)));
}

// The interface's counters brought to `now`, so a change takes effect from now.
void settle(StoredInterface& i, double now) {
    i.received = advanced(i.received, i.down, now - i.at);
    i.sent = advanced(i.sent, i.up, now - i.at);
    i.received64 = double(advanced64(i.received64, i.down, now - i.at));
    i.sent64 = double(advanced64(i.sent64, i.up, now - i.at));
    i.at = now;
}

bool change(const std::string& name, const std::function<bool(StoredInterface&)>& edit) {
    problem().clear();
    bool found = false;
    const bool ok = netstate::file().mutate([&](NetworkState& s) {
        for (auto& i : s.interfaces)
            if (i.name == name) {
                found = true;
                return edit(i);
            }
        return false;
    });
    if (!found && problem().empty()) problem() = "the Mac has no interface called " + name;
    if (!ok && problem().empty()) problem() = netstate::file().lastProblem();
    return ok;
}

} // namespace

std::optional<std::vector<Interface>> interfaces() {
    const auto s = netstate::file().read();
    if (!s) return std::nullopt;
    const double now = Clock::wall();
    std::vector<Interface> out;
    out.reserve(s->interfaces.size());
    for (const auto& i : s->interfaces)
        out.push_back({i.name, i.type, i.displayName, i.down, i.up, advanced(i.received, i.down, now - i.at),
                       advanced(i.sent, i.up, now - i.at), i.linkSpeed, i.baud,
                       advanced64(i.received64, i.down, now - i.at), advanced64(i.sent64, i.up, now - i.at)});
    return out;
}

std::optional<IPv4Global> ipv4Global() {
    const auto s = netstate::file().read();
    if (!s) return std::nullopt;
    return s->ipv4;
}

std::optional<IPv4Global> ipv6Global() {
    const auto s = netstate::file().read();
    if (!s) return std::nullopt;
    return s->ipv6;
}

std::optional<std::vector<AddressEntry>> addressList() {
    const auto s = netstate::file().read();
    if (!s) return std::nullopt;
    std::vector<AddressEntry> out;
    for (const auto& i : s->interfaces)
        for (const auto& a : i.ipv4) out.push_back({i.name, "inet", a.address, a.mask});
    return out;
}

std::vector<IPv4Address> ipv4Addresses(const std::string& name) {
    const auto s = netstate::file().read();
    if (s)
        for (const auto& i : s->interfaces)
            if (i.name == name) return i.ipv4;
    return {};
}

namespace {

bool setGlobal(bool v6, const std::optional<std::string>& name, const std::optional<std::string>& router) {
    problem().clear();
    if (router && (!name || !(v6 ? netstate::isIPv6(*router) : netstate::isIPv4(*router)))) {
        problem() = !name ? "a router needs a primary interface"
                    : v6  ? "an IPv6 router is an address such as fe80::1"
                          : "a router is an IPv4 address such as 192.168.1.1";
        return false;
    }
    bool found = !name;
    const bool ok = netstate::file().mutate([&](NetworkState& s) {
        for (const auto& i : s.interfaces) found = found || i.name == *name;
        if (!found) return false;
        (v6 ? s.ipv6 : s.ipv4) = {name, router};
        if (!v6 && router)
            for (auto& i : s.interfaces)
                if (i.name == *name) i.router = router;
        return true;
    });
    if (!found) problem() = "the Mac has no interface called " + *name;
    else if (!ok) problem() = netstate::file().lastProblem();
    return ok;
}

} // namespace

bool setPrimary(const std::optional<std::string>& name, const std::optional<std::string>& router) {
    return setGlobal(false, name, router);
}

bool setPrimaryIPv6(const std::optional<std::string>& name, const std::optional<std::string>& router) {
    return setGlobal(true, name, router);
}

bool addAddress(const std::string& name, const std::string& address, const std::string& mask) {
    if (!netstate::isIPv4(address) || !netstate::isIPv4(mask)) {
        problem() = "an address and its mask are dotted quads such as 192.168.1.20 255.255.255.0";
        return false;
    }
    return change(name, [&](StoredInterface& i) {
        for (auto& a : i.ipv4)
            if (a.address == address) {
                a.mask = mask;
                return true;
            }
        i.ipv4.push_back({address, mask});
        return true;
    });
}

bool removeAddress(const std::string& name, const std::string& address) {
    bool held = false;
    const bool ok = change(name, [&](StoredInterface& i) {
        held = std::erase_if(i.ipv4, [&](const IPv4Address& a) { return a.address == address; }) > 0;
        return held;
    });
    if (!ok && problem().empty() && !held) problem() = name + " holds no address " + address;
    return ok;
}

bool setInterface(const std::string& name, const std::string& type, const std::optional<std::string>& displayName) {
    problem().clear();
    if (name.empty() || type.empty()) {
        problem() = "an interface needs a BSD name and a type";
        return false;
    }
    const bool ok = netstate::file().mutate([&](NetworkState& s) {
        for (auto& i : s.interfaces)
            if (i.name == name) {
                i.type = type;
                if (displayName) i.displayName = *displayName;
                return true;
            }
        s.interfaces.push_back({name, type, displayName.value_or(name), 0, 0, 0, 0, Clock::wall()});
        return true;
    });
    if (!ok) problem() = netstate::file().lastProblem();
    return ok;
}

bool removeInterface(const std::string& name) {
    problem().clear();
    bool found = false;
    const bool ok = netstate::file().mutate([&](NetworkState& s) {
        const auto before = s.interfaces.size();
        std::erase_if(s.interfaces, [&](const StoredInterface& i) { return i.name == name; });
        found = s.interfaces.size() != before;
        // The routes went with it.
        if (found && s.ipv4.primaryInterface == name) s.ipv4 = {};
        if (found && s.ipv6.primaryInterface == name) s.ipv6 = {};
        return found;
    });
    if (!found) problem() = "the Mac has no interface called " + name;
    else if (!ok) problem() = netstate::file().lastProblem();
    return ok;
}

bool setRate(const std::string& name, double down, double up) {
    for (double r : {down, up})
        if (!std::isfinite(r) || r < 0 || r > kMaxRate) {
            problem() = "a rate is bytes per second from 0 to 1000000000000";
            return false;
        }
    return change(name, [&](StoredInterface& i) {
        settle(i, Clock::wall());
        i.down = down;
        i.up = up;
        return true;
    });
}

bool setCounters(const std::string& name, uint64_t received, uint64_t sent) {
    if (received >= uint64_t(kCounterSpan) || sent >= uint64_t(kCounterSpan)) {
        problem() = "a counter is 32 bits wide: 0 to 4294967295";
        return false;
    }
    return change(name, [&](StoredInterface& i) {
        settle(i, Clock::wall());
        i.received = uint32_t(received);
        i.sent = uint32_t(sent);
        i.received64 = double(received);
        i.sent64 = double(sent);
        return true;
    });
}

bool setSpeeds(const std::string& name, std::optional<uint64_t> linkSpeed, std::optional<uint64_t> baud) {
    for (auto v : {linkSpeed, baud})
        if (v && *v > uint64_t(1e15)) {
            problem() = "a link speed is bits per second from 0 to 1000000000000000";
            return false;
        }
    return change(name, [&](StoredInterface& i) {
        if (linkSpeed) i.linkSpeed = *linkSpeed;
        if (baud) i.baud = *baud;
        return true;
    });
}

std::string lastProblem() { return problem(); }

} // namespace platform::network
