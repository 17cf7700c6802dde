#pragma once
// The Wi-Fi client of the simulated Mac ($ORV_SIMMAC/network.json): the
// default interface, the network it is joined to and what the radio reports
// of that link. As on the platform, the network's name reads as absent unless
// this process holds the Location grant. The link owns its interface's IPv4
// addresses and its share of the route (Network.hpp): off or not joined the
// interface holds none and the route falls back to another interface or to
// none; a join gives them back, a phone's network its own subnet.
#include <climits>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::wifi {

// The link's channel: band 0 none, 1 2.4 GHz, 2 5 GHz, 3 6 GHz; width 0
// none, 1 to 4 for 20, 40, 80 and 160 MHz.
struct Channel {
    int band = 0;
    int number = 0;
    int width = 0;
    bool operator==(const Channel&) const = default;
};

// The security value the platform reports for a security it does not
// recognise: outside every named mode.
inline constexpr int kSecurityUnknown = INT_MAX;

// One network a scan saw (one per access point and band).
struct ScannedNetwork {
    std::optional<std::string> ssid;
    int rssi = 0;
    std::optional<Channel> channel;
    std::vector<int> securityTypes; // the security types it supports
    bool supportsSecurity(int type) const;
};

// What the simulated Mac's scans find and how they behave (simmac, tests).
struct ScanScript {
    struct Sighting {
        ScannedNetwork network;
        std::optional<std::string> password; // what its access point takes
        std::optional<double> appearsAt; // wall time scans begin to see it
        bool seenAt(double now) const { return !appearsAt || *appearsAt <= now; }
    };
    std::vector<Sighting> sightings;
    double delay = 0; // seconds a scan blocks its caller, on the process clock
    bool fail = false;
    int asked = 0; // scans asked so far
    // What the last scan found; before any scan, the sightings.
    std::optional<std::vector<ScannedNetwork>> lastResult;
};

// What the next associations with a network do (simmac, tests): the first
// entry that matches the name, the band (any when absent) and the password
// (any when absent) decides; without one the access point decides.
struct JoinScript {
    std::string ssid;
    std::optional<int> band;
    std::optional<std::string> password;
    std::optional<int> code; // absent: joins
    double delay = 1;        // seconds the association blocks its caller
    bool operator==(const JoinScript&) const = default;
};

// An error of the Wi-Fi client: its code and localized description.
struct WiFiError {
    int code = 0;
    std::string description;
};

struct Interface {
    std::string name = "en0";
    bool powerOn = true;
    std::optional<std::string> ssid; // joined network; absent when not associated
    // The link's readings; 0 and absent while off or not joined.
    int rssi = -52;    // dBm
    int noise = -94;   // dBm
    double txRate = 864; // Mb/s
    std::optional<Channel> channel = Channel{2, 149, 3};
    int phy = 6;                    // 0 none, 1 a, 2 b, 3 g, 4 n, 5 ac, 6 ax, 7 be
    std::optional<int> security = 4; // 0 to 15, or kSecurityUnknown
    // The names of the saved network profiles, in the order they were saved.
    std::vector<std::string> knownNetworks;
    // Passwords the Mac keeps in its saved profiles, by name; only the
    // system's join tool uses them.
    std::map<std::string, std::string> profilePasswords;
    ScanScript scanScript;
    std::vector<JoinScript> joinScripts;
    // The network the radio left when its power went off, and when it joins
    // it again after the power came back.
    std::optional<std::string> lastNetwork;
    std::optional<double> rejoinAt; // wall seconds
    std::optional<std::string> powerRefusal; // setPower refuses with this text
    bool staysOff = false;                   // switched off, it does not come back
};

// The default interface as this process sees it; absent when the Mac has none.
std::optional<Interface> defaultInterface();
// The same as the simulated Mac holds it, the name never hidden and the
// readings as scripted whether or not the radio is joined (simmac).
std::optional<Interface> machineInterface();
// The joined network's name: absent with no interface, power off, no network,
// or without the Location grant.
std::optional<std::string> currentSSID();

// A scan for every network in range, or for one name: blocks the calling
// thread for the scripted time; none without an interface or when it fails.
// Without the Location grant no network has a name.
std::optional<std::vector<ScannedNetwork>> scanForNetworks(const std::optional<std::string>& name = std::nullopt);
// The results of the interface's last scan; none without an interface.
std::optional<std::vector<ScannedNetwork>> cachedScanResults();

// The association: blocks the calling thread for the scripted time (1 s by
// default), then joins the network the scanned object describes (the link
// takes its sighting's name, channel, signal and security) or fails. First
// match wins: a scripted outcome; an open network joins; a secured one
// joins with the password its access point takes; any other password, or
// none, is refused with -3924. A sighting no longer in range gives -3905.
std::optional<WiFiError> associate(const ScannedNetwork& network, const std::optional<std::string>& password);
// The radio's power as an app switches it (setPower:error:): refused with
// the scripted text, or switched off for good when scripted so. The link
// drops with the power; after the power comes back the Mac joins its last
// network again 2 s later on the band of its preferred sighting.
std::optional<WiFiError> switchPower(bool on);
// The system join tool: the interface of that name joins a saved network
// whose profile keeps a password while a sighting of it is in range.
bool joinWithProfile(const std::string& interfaceName, const std::string& ssid);
// Of the sightings in range, the one the Mac settles on for a name: on 5 or
// 6 GHz when within 10 dB of the strongest and at -71 dBm or better, else
// the strongest.
std::optional<ScannedNetwork> settlingSighting(const ScanScript& script, const std::string& ssid, double now);
// "The operation couldn’t be completed. (com.apple.coreWLAN.error error N.)"
WiFiError wifiError(int code);

// Scripting (simmac, tests).
bool setNetwork(const std::optional<std::string>& ssid);
bool setInterfacePresent(bool present);
// A person's switch: never refused; the link drops and comes back as above.
bool setPower(bool on);
// Changes the interface's readings or known networks in one write; false
// (and lastProblem()) without an interface or when a value is out of range.
bool changeInterface(const std::function<void(Interface&)>& change);
bool reset();
std::string lastProblem();

} // namespace platform::wifi
