#include "Orvelline/restore/Arrangement.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/jsonio/JsonReader.hpp"

namespace orv {
namespace {

std::optional<std::string>& lentFolder() {
    static std::optional<std::string> folder;
    return folder;
}

std::string keyOf(const StoredPosition& p) { return p.domain + '\x01' + p.name; }

StoredFile::Options fileOptions(bool setAside) {
    StoredFile::Options o;
    o.damagedEventId = "arrangement.damaged";
    o.whatFollows = "nothing is saved for this display setup until the next capture";
    o.setAsideDamaged = setAside;
    return o;
}

} // namespace

Arrangement::Arrangement() : capturedAt(platform::Clock::wall()) {}

Arrangement::Arrangement(std::vector<StoredPosition> positions, double capturedAt, std::string configurationID,
                         std::optional<std::string> label)
    : positions(std::move(positions)), capturedAt(capturedAt), configurationID(std::move(configurationID)),
      label(std::move(label)) {}

int Arrangement::appCount() const {
    std::set<std::string> domains;
    for (const auto& p : positions) domains.insert(p.domain);
    return int(domains.size());
}

std::string Arrangement::folder() { return lentFolder().value_or(SUPPORT_DIR); }

void Arrangement::useFolder(const std::optional<std::string>& folder) { lentFolder() = folder; }

std::string Arrangement::path(const std::string& configurationID) {
    if (!DisplayProfiles::isConfigurationID(configurationID)) return {};
    return folder() + "/arrangement-" + configurationID + ".json";
}

std::string Arrangement::isoDate(double seconds) {
    const std::time_t t = std::time_t(std::floor(seconds));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

std::optional<double> Arrangement::parseIsoDate(const std::string& text) {
    // Exactly YYYY-MM-DDTHH:MM:SSZ.
    if (text.size() != 20) return std::nullopt;
    static const char* shape = "dddd-dd-ddTdd:dd:ddZ";
    for (size_t i = 0; i < 20; ++i)
        if (shape[i] == 'd' ? !(text[i] >= '0' && text[i] <= '9') : text[i] != shape[i]) return std::nullopt;
    std::tm tm{};
    tm.tm_year = std::stoi(text.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(text.substr(5, 2)) - 1;
    tm.tm_mday = std::stoi(text.substr(8, 2));
    tm.tm_hour = std::stoi(text.substr(11, 2));
    tm.tm_min = std::stoi(text.substr(14, 2));
    tm.tm_sec = std::stoi(text.substr(17, 2));
    if (tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60)
        return std::nullopt;
    return double(timegm(&tm));
}

std::string Arrangement::encode() const {
    // Keys sorted: capturedAt, configurationID, label, positions.
    nlohmann::ordered_json j;
    j["capturedAt"] = isoDate(capturedAt);
    j["configurationID"] = configurationID;
    if (label) j["label"] = *label;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& p : positions) {
        if (!std::isfinite(p.value)) continue; // no place on the bar, and JSON has no such number
        nlohmann::ordered_json o;
        o["domain"] = p.domain;
        o["name"] = p.name;
        o["value"] = p.value;
        list.push_back(std::move(o));
    }
    j["positions"] = std::move(list);
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Arrangement> Arrangement::decode(const std::string& text) {
    const auto j = platform::jsonio::parseBounded(text);
    if (!j.is_object()) return std::nullopt;
    const auto at = j.find("capturedAt");
    const auto id = j.find("configurationID");
    const auto list = j.find("positions");
    if (at == j.end() || !at->is_string() || id == j.end() || !id->is_string() || list == j.end() || !list->is_array())
        return std::nullopt;
    const auto when = parseIsoDate(at->get<std::string>());
    if (!when) return std::nullopt;
    Arrangement a({}, *when, id->get<std::string>());
    if (const auto l = j.find("label"); l != j.end()) {
        if (!l->is_string()) return std::nullopt;
        a.label = l->get<std::string>();
    }
    for (const auto& o : *list) {
        if (!o.is_object()) return std::nullopt;
        const auto d = o.find("domain"), n = o.find("name"), v = o.find("value");
        if (d == o.end() || !d->is_string() || n == o.end() || !n->is_string() || v == o.end() || !v->is_number())
            return std::nullopt;
        a.positions.push_back({d->get<std::string>(), n->get<std::string>(), v->get<double>()});
    }
    return a;
}

std::optional<Arrangement> Arrangement::load(const std::string& configurationID) {
    const std::string file = path(configurationID);
    if (file.empty()) return std::nullopt;
    std::optional<Arrangement> out;
    (void)StoredFile::load(
        file,
        [&](const std::string& bytes, std::string& why) {
            out = decode(bytes);
            if (!out) why = "it is not an arrangement";
            return out.has_value();
        },
        fileOptions(false));
    return out;
}

void Arrangement::save() const {
    const std::string file = path(configurationID);
    if (file.empty()) return;
    // Bytes that would not read back are never written: the next save would
    // only set them aside again.
    const std::string text = encode();
    if (!decode(text)) {
        EventLog::record("arrangement.notSaved", "the arrangement for " + configurationID + " would not read back");
        return;
    }
    // A file that does not read is kept aside, never overwritten.
    (void)StoredFile::load(
        file, [](const std::string& bytes, std::string& why) {
            if (decode(bytes)) return true;
            why = "it is not an arrangement";
            return false;
        },
        fileOptions(true));
    const auto behind = StoredFile::WritesBehind::onMainThread();
    (void)StoredFile::save(file, text);
}

void Arrangement::forget(const std::string& configurationID) {
    const std::string file = path(configurationID);
    // In turn with a save still behind, which would otherwise land after it.
    const auto behind = StoredFile::WritesBehind::onMainThread();
    if (!file.empty()) (void)StoredFile::remove(file);
}

std::vector<std::string> Arrangement::storedIDs() {
    std::vector<std::string> out;
    for (const auto& name : StoredFile::namesIn(folder())) {
        if (name.size() <= 17 || name.rfind("arrangement-", 0) != 0 || name.compare(name.size() - 5, 5, ".json") != 0)
            continue;
        std::string id = name.substr(12, name.size() - 17);
        if (DisplayProfiles::isConfigurationID(id)) out.push_back(std::move(id));
    }
    std::sort(out.begin(), out.end());
    return out;
}

Arrangement::Diff Arrangement::diff(const std::vector<StoredPosition>& from, const std::vector<StoredPosition>& to) {
    std::map<std::string, StoredPosition> older;
    for (const auto& p : from) older[keyOf(p)] = p;
    std::set<std::string> seen;
    Diff d;
    for (const auto& p : to) {
        const std::string k = keyOf(p);
        seen.insert(k);
        auto it = older.find(k);
        if (it == older.end())
            d.added.push_back(p);
        else if (it->second.value != p.value)
            d.moved.push_back(p);
    }
    for (const auto& p : from)
        if (!seen.count(keyOf(p))) d.removed.push_back(p);
    BarPositions::sortCanonical(d.moved);
    BarPositions::sortCanonical(d.added);
    BarPositions::sortCanonical(d.removed);
    return d;
}

Arrangement::Verdict Arrangement::verdict(const Diff& d, int limit) {
    if (d.isEmpty()) return {};
    const int n = int(d.moved.size() + d.added.size());
    if (!d.removed.empty()) return {Verdict::Kind::drift, n + int(d.removed.size())};
    if (n <= limit) return {Verdict::Kind::learn, n};
    return {Verdict::Kind::drift, n};
}

Arrangement::LaunchAction Arrangement::launchAction(const std::optional<std::vector<StoredPosition>>& saved,
                                                     const std::vector<StoredPosition>& live, int limit) {
    if (!saved || saved->empty()) return {};
    const Verdict v = verdict(diff(*saved, live), limit);
    switch (v.kind) {
    case Verdict::Kind::nothing: return {LaunchAction::Kind::learn, 0};
    case Verdict::Kind::learn: return {LaunchAction::Kind::learn, v.count};
    case Verdict::Kind::drift: return {LaunchAction::Kind::keep, v.count};
    }
    return {};
}

Arrangement::RestorePlan Arrangement::plan(const std::vector<StoredPosition>& positions) {
    RestorePlan p;
    for (const auto& pos : positions) {
        if (BarPositions::ownDomains().count(pos.domain))
            p.skipped.push_back(pos);
        else if (pos.domain == controlCenterDomain)
            p.controlCenter.push_back(pos);
        else
            p.otherApps.push_back(pos);
    }
    return p;
}

} // namespace orv
