#pragma once
// The one scanner of nearby Wi-Fi networks. It scans off the main thread
// when asked, at most once in 15 s, turns what it found into the dropdown's
// sightings and keeps the scanned objects a join or a band switch must use:
// one preferred object per name and the strongest per name and band. Its
// fields are read and written on the main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/wifi/WiFiNetwork.hpp"
#include "platform/wifi/WiFi.hpp"

namespace orv {

class WiFiScanner : public std::enable_shared_from_this<WiFiScanner> {
public:
    using ScannedNetwork = platform::wifi::ScannedNetwork;

    // The process's scanner. Others (tests) are made with std::make_shared:
    // a scan's result lands only on a scanner that is still held.
    static WiFiScanner& shared();

    // Every named object of the last applied result, in its order.
    std::vector<WiFiNetwork> networks;
    // The last result held objects and none of them had a name.
    bool namesWithheld = false;
    bool scanning = false;
    std::optional<double> lastScan; // wall seconds the last successful scan ended
    std::map<std::string, ScannedNetwork> objects; // by name, the preferred one
    std::map<std::string, ScannedNetwork> byBand;  // by name "#" band, the strongest
    std::function<void()> onChange; // a scan started or ended

    // Starts a scan unless one runs or the last successful one ended 15 s
    // ago or less.
    void scan();
    // Applies the interface's cached results while nothing is listed.
    void loadCached();
    // Replaces the lists from a result; no callback, lastScan untouched.
    void apply(const std::vector<ScannedNetwork>& result);
    std::optional<ScannedNetwork> object(const std::string& name) const;
    std::optional<ScannedNetwork> object(const std::string& name, int band) const;
    // Marks the listed networks known or not by the saved profiles' names,
    // so a network a join just saved reads as known before the next scan.
    void takeKnown(const std::set<std::string>& known);

    // The names of the Wi-Fi interface's saved profiles; empty without an
    // interface.
    static std::set<std::string> knownSSIDs();
    // Whether sighting a should replace b as the one kept for their name: the
    // 5 or 6 GHz one within 10 dB while it is at -71 dBm or stronger, else the
    // strictly stronger one.
    static bool prefer(const ScannedNetwork& a, const ScannedNetwork& b);
    static bool preferBand(int aRSSI, int aBand, int bRSSI, int bBand);
};

} // namespace orv
