#include "Orvelline/wifi/WiFiSections.hpp"

#include <algorithm>
#include <unordered_map>

#include "platform/intl/Unicode.hpp"

namespace orv::WiFiSections {
namespace {

bool sectionsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The bars of a sighting as whole steps, so an rssi change within one step
// never reorders the list.
int barStep(int rssi) {
    if (rssi < -80) return 1;
    if (rssi < -70) return 2;
    if (rssi < -60) return 3;
    return 4;
}

} // namespace

std::string norm(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    static constexpr std::string_view curly = "\u2019";
    for (size_t i = 0; i < name.size();) {
        if (name.substr(i, curly.size()) == curly) {
            out += '\'';
            i += curly.size();
        } else {
            out += name[i++];
        }
    }
    if (sectionsAscii(out)) {
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    return platform::intl::lower(out);
}

bool looksLikeHotspot(std::string_view name, const std::set<std::string>& appleDevices) {
    const std::string n = norm(name);
    return std::any_of(appleDevices.begin(), appleDevices.end(), [&](const std::string& d) { return norm(d) == n; });
}

std::vector<WiFiNetwork> dedupe(const std::vector<WiFiNetwork>& sightings) {
    std::vector<WiFiNetwork> rows;
    std::unordered_map<std::string_view, size_t> at;
    rows.reserve(sightings.size());
    at.reserve(sightings.size());
    for (const WiFiNetwork& n : sightings) {
        if (n.ssid.empty()) continue;
        auto [it, fresh] = at.try_emplace(n.ssid, rows.size());
        if (fresh) rows.push_back(n);
        else if (n.rssi > rows[it->second].rssi) rows[it->second] = n;
    }
    // Names compare as Unicode scalars after canonical composition; an ASCII
    // name is its own composed form.
    struct Keyed {
        int bars;
        std::string key;
        size_t row;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        keyed.push_back({barStep(rows[i].rssi), sectionsAscii(rows[i].ssid) ? rows[i].ssid : platform::intl::nfc(rows[i].ssid), i});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.bars != b.bars) return a.bars > b.bars;
        return a.key < b.key;
    });
    std::vector<WiFiNetwork> out;
    out.reserve(rows.size());
    for (const Keyed& k : keyed) out.push_back(rows[k.row]);
    return out;
}

Groups group(const std::vector<WiFiNetwork>& sightings, const std::optional<std::string>& current,
             const std::set<std::string>& appleDevices, const std::set<std::string>& instantNames) {
    std::set<std::string> instant, devices;
    for (const auto& n : instantNames) instant.insert(norm(n));
    for (const auto& d : appleDevices) devices.insert(norm(d));
    Groups g;
    for (WiFiNetwork& n : dedupe(sightings)) {
        if (current && n.ssid == *current) continue;
        const std::string key = norm(n.ssid);
        if (devices.count(key)) {
            if (!instant.count(key)) g.hotspots.push_back(std::move(n));
        } else if (n.known) {
            g.known.push_back(std::move(n));
        } else {
            g.other.push_back(std::move(n));
        }
    }
    return g;
}

} // namespace orv::WiFiSections
