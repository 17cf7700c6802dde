#pragma once
// The simulated Mac's network interfaces ($ORV_SIMMAC/network.json, beside
// the Wi-Fi client): each interface's BSD name, type ("IEEE80211",
// "Ethernet", "Loopback", ...) and display name, and its link-level byte
// counters. The counters advance from a per-interface rate measured on
// platform::Clock, so every process reads the same values and tests move
// them with the virtual clock; like the platform's link statistics they are
// 32 bits wide and wrap at 4 GiB.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::network {

struct Interface {
    std::string name;        // BSD name, "en0"
    std::string type;        // "IEEE80211", "Ethernet", "Loopback", ...
    std::string displayName; // "Wi-Fi"
    double downRate = 0;     // bytes per second received
    double upRate = 0;       // bytes per second sent
    uint32_t received = 0;   // bytes received, as of now
    uint32_t sent = 0;       // bytes sent, as of now
};

// Every interface with its counters as of now; absent when the table cannot
// be read.
std::optional<std::vector<Interface>> interfaces();

// IPv4: the global state (the primary interface and its router) and each
// interface's addresses, as the system configuration publishes them.
struct IPv4Address {
    std::string address; // dotted quad
    std::string mask;
    friend bool operator==(const IPv4Address&, const IPv4Address&) = default;
};
struct IPv4Global {
    std::optional<std::string> primaryInterface; // BSD name
    std::optional<std::string> router;
};
// Absent when the table cannot be read.
std::optional<IPv4Global> ipv4Global();
// The interface's IPv4 addresses in order; empty for an unknown interface.
std::vector<IPv4Address> ipv4Addresses(const std::string& name);

// Scripting (simmac, tests). False, with lastProblem(), for an unknown
// interface or a value out of range.
// Adds the interface (counters at 0, no traffic) or changes its type and name;
// the display name defaults to the BSD name.
bool setInterface(const std::string& name, const std::string& type,
                  const std::optional<std::string>& displayName = std::nullopt);
bool removeInterface(const std::string& name);
// The counters keep what they reached; from now on they advance at these rates.
bool setRate(const std::string& name, double down, double up);
// Sets the counters now (a wrap or a reset); they advance from there.
bool setCounters(const std::string& name, uint64_t received, uint64_t sent);
// The primary IPv4 interface (which must exist) and its router; absent:
// no primary interface (and no router).
bool setPrimary(const std::optional<std::string>& name, const std::optional<std::string>& router);
// Adds the address (or changes its mask), after those it already holds.
bool addAddress(const std::string& name, const std::string& address, const std::string& mask);
bool removeAddress(const std::string& name, const std::string& address);
std::string lastProblem();

} // namespace platform::network
