#include "Orvelline/battery/DeviceConnection.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/intl/Scalars.hpp"
#include "platform/intl/Unicode.hpp"

namespace orv::DeviceConnection {
namespace {

namespace intl = platform::intl;

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

std::string withPlainSpacesAndApostrophes(std::string s) {
    for (const char* space : {"\u00A0", "\u202F", "\u2009"}) replaceAll(s, space, " ");
    for (const char* apostrophe : {"\u2019", "\u2018", "\u02BC"}) replaceAll(s, apostrophe, "'");
    return s;
}

bool blank(char32_t c) { return c == U'\t' || intl::isSpaceSeparator(c); }

std::string trimmed(const std::string& s) {
    const std::u32string u = intl::scalars(s);
    size_t first = 0, last = u.size();
    while (first < last && blank(u[first])) ++first;
    while (last > first && blank(u[last - 1])) --last;
    return intl::utf8(std::u32string_view(u).substr(first, last - first));
}

bool endsWithCase(const std::string& n) { return n.size() >= 5 && n.compare(n.size() - 5, 5, " case") == 0; }

bool ascii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Most names are plain ASCII once their apostrophes and spaces are
// replaced; those need no Unicode tables.
std::string asciiNorm(const std::string& s) {
    size_t first = 0, last = s.size();
    while (first < last && (s[first] == ' ' || s[first] == '\t')) ++first;
    while (last > first && (s[last - 1] == ' ' || s[last - 1] == '\t')) --last;
    std::string out = s.substr(first, last - first);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The base name of a name already normalised.
std::string baseOf(const std::string& n) { return endsWithCase(n) ? norm(n.substr(0, n.size() - 5)) : n; }

std::optional<std::string> partOf(const std::optional<std::string>& part) {
    return part && !part->empty() ? part : std::nullopt;
}

// Names in the order of their Unicode scalars after composition; UTF-8 bytes
// sort in that order.
std::vector<BTDevice> byName(std::vector<BTDevice> devices) {
    std::vector<std::pair<std::string, BTDevice>> keyed;
    keyed.reserve(devices.size());
    for (BTDevice& d : devices) keyed.emplace_back(intl::nfc(d.name), std::move(d));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<BTDevice> out;
    out.reserve(keyed.size());
    for (auto& [key, d] : keyed) out.push_back(std::move(d));
    return out;
}

std::string percent(int level) { return std::to_string(level) + "%"; }

std::string levelText(const BTDevice& d) {
    if (d.main) return percent(*d.main);
    std::string out;
    if (d.left) out = "L " + percent(*d.left);
    if (d.right) out += (out.empty() ? "" : "   ") + ("R " + percent(*d.right));
    return out;
}

std::string capitalised(std::string s) {
    if (!s.empty()) s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

std::string joinedByDot(const std::vector<std::string>& pieces) {
    std::string out;
    for (const std::string& p : pieces)
        if (!p.empty()) out += (out.empty() ? "" : " \u00B7 ") + p;
    return out;
}

} // namespace

std::string norm(const std::string& name) {
    if (ascii(name)) return asciiNorm(name);
    // No composition makes or takes these characters, so a name that is
    // ASCII once they are replaced needs no Unicode tables.
    std::string s = withPlainSpacesAndApostrophes(name);
    if (ascii(s)) return asciiNorm(s);
    return intl::lower(trimmed(withPlainSpacesAndApostrophes(intl::nfc(name))));
}

std::string baseName(const std::string& name) { return baseOf(norm(name)); }

std::set<std::string> names(const platform::ValueDict& report, const std::string& key) {
    const auto it = report.find(key);
    const platform::ValueArray* list = it == report.end() ? nullptr : it->second.asArray();
    if (!list) return {};
    std::set<std::string> out;
    for (const platform::Value& entry : *list) {
        const platform::ValueDict* device = entry.asDictionary();
        if (!device) return {};
        for (const auto& [deviceName, properties] : *device) out.insert(norm(deviceName));
    }
    return out;
}

std::vector<BTDevice> mark(std::vector<BTDevice> devices, const std::set<std::string>& connected,
                           const std::set<std::string>& notConnected) {
    if (connected.empty() && notConnected.empty()) return devices;
    for (BTDevice& d : devices) {
        const std::string n = norm(d.name), base = baseOf(n);
        auto listed = [&](const std::set<std::string>& set) { return set.count(n) || set.count(base); };
        if (listed(connected)) d.connected = true;
        else if (listed(notConnected)) d.connected = false;
        else if (d.category == caseCategory) d.connected = false;
    }
    return devices;
}

std::vector<BTDevice> markInCase(std::vector<BTDevice> devices, const std::map<std::string, std::string>& oneEarbud) {
    std::set<std::string> caseBases;
    for (const BTDevice& d : devices)
        if (d.isChargingCase()) caseBases.insert(baseName(d.name));
    for (BTDevice& d : devices) {
        const std::string n = norm(d.name);
        const auto hint = oneEarbud.find(n);
        const std::optional<std::string> part =
            hint != oneEarbud.end() && !hint->second.empty() ? std::optional(hint->second) : partOf(d.inCasePart);
        if (!d.charging || d.isChargingCase()) {
            d.inCase = false;
            d.inCasePart.reset();
            continue;
        }
        d.inCase = d.caseLevel || caseBases.count(n) || part;
        d.inCasePart = part;
    }
    return devices;
}

std::string inCaseWords(const BTDevice& device) {
    const auto part = partOf(device.inCasePart);
    return part ? intl::lower(*part) + " in case" : "in case";
}

std::vector<LastReadingRow> lastReadingRows(const std::vector<BTDevice>& devices) {
    std::vector<BTDevice> away, earbuds, cases;
    for (const BTDevice& d : devices)
        if (!d.connected && d.hasAnyLevel()) away.push_back(d);
    for (const BTDevice& d : away) (d.isChargingCase() ? cases : earbuds).push_back(d);
    std::vector<LastReadingRow> rows;
    std::set<std::string> earbudNames;
    for (const BTDevice& d : byName(earbuds)) {
        const std::string n = norm(d.name);
        earbudNames.insert(n);
        std::string text = levelText(d);
        if (d.inCase) {
            const auto part = partOf(d.inCasePart);
            if (!text.empty()) text += part ? " \u00B7 " + intl::lower(*part) + " in case" : " in case";
            else text = capitalised(inCaseWords(d));
        } else if (d.charging) {
            text = text.empty() ? "Charging" : text + " charging";
        }
        const auto ownCase = std::find_if(cases.begin(), cases.end(), [&](const BTDevice& c) { return baseName(c.name) == n; });
        const bool found = ownCase != cases.end();
        const std::optional<int> caseLevel = found && ownCase->wearableLevel() ? ownCase->wearableLevel() : d.caseLevel;
        std::string caseText;
        if (caseLevel) caseText = "Case " + percent(*caseLevel) + (found && ownCase->charging ? " charging" : "");
        rows.push_back({d.name, joinedByDot({text, caseText})});
    }
    for (const BTDevice& c : byName(cases))
        if (!earbudNames.count(baseName(c.name))) rows.push_back({c.name, c.detailText()});
    return rows;
}

} // namespace orv::DeviceConnection
