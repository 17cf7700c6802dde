#include "Orvelline/census/NewItems.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/jsonio/JsonReader.hpp"

namespace orv::NewItems {
namespace {
// Dates are stored as seconds since 2001-01-01 00:00:00 UTC.
constexpr double kReferenceDate = 978307200.0;
} // namespace

std::string key(const std::string& bundle, const std::string& app) { return bundle.empty() ? "app:" + app : bundle; }

std::string key(const PlacedItem& item) { return key(item.bundle, item.app); }

std::vector<std::string> record(SeenBar& seen, const std::vector<std::string>& keys, double now) {
    if (!seen.adopted) {
        for (const auto& k : keys) seen.firstSeen.emplace(k, distantPast);
        seen.adopted = true;
        return {};
    }
    std::vector<std::string> fresh;
    for (const auto& k : keys)
        if (seen.firstSeen.emplace(k, now).second) fresh.push_back(k);
    std::sort(fresh.begin(), fresh.end());
    return fresh;
}

bool arrivedRecently(const SeenBar& seen, const std::string& key, double now) {
    auto it = seen.firstSeen.find(key);
    if (it == seen.firstSeen.end()) return false;
    const double age = now - it->second;
    return age >= 0 && age < noticeWindow;
}

std::string path() { return SUPPORT_DIR + "/seen-apps.json"; }

std::string encode(const SeenBar& seen) {
    nlohmann::json first = nlohmann::json::object();
    for (const auto& [k, at] : seen.firstSeen) first[k] = at - kReferenceDate;
    nlohmann::json j;
    j["adopted"] = seen.adopted;
    j["firstSeen"] = std::move(first);
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<SeenBar> decode(const std::string& text, std::string* why) {
    auto fail = [&](const char* reason) -> std::optional<SeenBar> {
        if (why) *why = reason;
        return std::nullopt;
    };
    auto j = platform::jsonio::parseBounded(text);
    if (j.is_discarded()) return fail("it is not JSON within the reader's size and depth");
    if (!j.is_object()) return fail("it is not a JSON object");
    auto adopted = j.find("adopted");
    auto first = j.find("firstSeen");
    if (adopted == j.end() || !adopted->is_boolean()) return fail("\"adopted\" is missing or not true or false");
    if (first == j.end() || !first->is_object()) return fail("\"firstSeen\" is missing or not an object");
    SeenBar seen;
    seen.adopted = adopted->get<bool>();
    for (auto& [k, v] : first->items()) {
        if (!v.is_number()) return fail("a first-seen date is not a number");
        const double stored = v.get<double>();
        // The adopted keys' year-one date is the earliest a real file holds.
        if (!std::isfinite(stored) || std::fabs(stored) > 1e11) return fail("a first-seen date is out of range");
        seen.firstSeen[k] = stored + kReferenceDate;
    }
    return seen;
}

SeenBar load() {
    SeenBar seen;
    StoredFile::Options options;
    options.damagedEventId = "seen.damaged";
    options.whatFollows = "the bar is adopted afresh";
    const StoredFile::Loaded loaded = StoredFile::load(
        path(),
        [&](const std::string& bytes, std::string& why) {
            auto decoded = decode(bytes, &why);
            if (decoded) seen = *decoded;
            return decoded.has_value();
        },
        options);
    return loaded.ok() ? seen : SeenBar{};
}

void save(const SeenBar& seen) {
    // The board's opening notes what it saw: the main thread never waits on it.
    const auto behind = StoredFile::WritesBehind::onMainThread();
    (void)StoredFile::save(path(), encode(seen));
}

std::set<std::string> note(const std::vector<PlacedItem>& items, double now) {
    std::vector<std::string> keys;
    for (const auto& item : items)
        if (!item.ours) keys.push_back(key(item));
    SeenBar seen = load();
    const SeenBar before = seen;
    record(seen, keys, now);
    // Only the running application records sightings; a command-line run
    // answers from the record without changing it.
    if (seen != before && AccountGate::isOpen) save(seen);
    std::set<std::string> recent;
    for (const auto& k : keys)
        if (arrivedRecently(seen, k, now)) recent.insert(k);
    return recent;
}

std::string sentence(const std::vector<std::string>& apps, bool hidden, bool twoDividers) {
    if (apps.empty()) return "";
    std::string subject;
    const size_t named = std::min<size_t>(apps.size(), 3);
    for (size_t i = 0; i < named; ++i) subject += (i ? ", " : "") + apps[i];
    if (apps.size() > 3) subject += " and " + std::to_string(apps.size() - 3) + " more";
    const bool one = apps.size() == 1;
    const std::string verb = one ? " has" : " have";
    const std::string pronoun = one ? "it" : "them";
    const std::string capital = one ? "It is" : "They are";
    const std::string object = one ? "it" : "each one";
    if (!hidden)
        return subject + verb + " just added an icon to your menu bar. " + "Orvelline is keeping " + pronoun +
               " in the bar until you say otherwise.";
    return subject + verb + " just added an icon, and macOS put " + pronoun + " at the far left of the bar, " +
           "behind " + (twoDividers ? "Orvelline's dividers" : "Orvelline's divider") + ", " +
           "which is why you cannot see " + pronoun + ". " + capital + " listed under Shown items above: " +
           "Command-drag " + object + " to the RIGHT of the divider to keep " + pronoun + ".";
}

} // namespace orv::NewItems
