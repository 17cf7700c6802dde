#pragma once
// The simulated Mac's network interfaces ($ORV_SIMMAC/network.json, beside
// the Wi-Fi client): each interface's BSD name, type ("IEEE80211",
// "Ethernet", "Loopback", ...) and display name, and its link-level byte
// counters. The counters advance from a per-interface rate measured on
// platform::Clock, so every process reads the same values and tests move
// them with the virtual clock; like the platform's link statistics they are
// 32 bits wide and wrap at 4 GiB. Beside them each interface keeps the
// 64-bit record (its baud and counters that never wrap) and the link speed
// the device registry reports.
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
    uint64_t linkSpeed = 0;  // bits per second the registry reports; 0: none
    uint64_t baud = 0;       // bits per second of the 64-bit record; 0: none
    uint64_t received64 = 0; // the 64-bit record's counters, as of now
    uint64_t sent64 = 0;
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
// The IPv6 global state beside it (a router is an IPv6 address text).
std::optional<IPv4Global> ipv6Global();
// The address list as an interface-address walk gives it: every address of
// every interface in table order (IPv4 only, as dotted text). Absent when
// the table cannot be read.
struct AddressEntry {
    std::string name;    // interface, "en0"
    std::string family;  // "inet"
    std::string address; // dotted quad
    std::string netmask;
    friend bool operator==(const AddressEntry&, const AddressEntry&) = default;
};
std::optional<std::vector<AddressEntry>> addressList();
// The interface's IPv4 addresses in order; empty for an unknown interface.
std::vector<IPv4Address> ipv4Addresses(const std::string& name);

// Scripting (simmac, tests). False, with lastProblem(), for an unknown
// interface or a value out of range.
// Adds the interface (counters at 0, no traffic) or changes its type and name;
// the display name defaults to the BSD name.
bool setInterface(const std::string& name, const std::string& type,
                  const std::optional<std::string>& displayName = std::nullopt);
// The registry's link speed and the record's baud, bits per second (0: none);
// an absent value is left as it is.
bool setSpeeds(const std::string& name, std::optional<uint64_t> linkSpeed, std::optional<uint64_t> baud);
bool removeInterface(const std::string& name);
// The counters keep what they reached; from now on they advance at these rates.
bool setRate(const std::string& name, double down, double up);
// Sets the counters now (a wrap or a reset; the 64-bit record's too); they
// advance from there.
bool setCounters(const std::string& name, uint64_t received, uint64_t sent);
// The primary IPv4 interface (which must exist) and its router; absent:
// no primary interface (and no router).
bool setPrimary(const std::optional<std::string>& name, const std::optional<std::string>& router);
// The same for the IPv6 global state; its router is an IPv6 address.
bool setPrimaryIPv6(const std::optional<std::string>& name, const std::optional<std::string>& router);
// Adds the address (or changes its mask), after those it already holds.
bool addAddress(const std::string& name, const std::string& address, const std::string& mask);
bool removeAddress(const std::string& name, const std::string& address);
std::string lastProblem();

} // namespace platform::network
