#include "Orvelline/profiles/ReadoutSwitches.hpp"

#include <nlohmann/json.hpp>

#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/profiles/ProfileServices.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/jsonio/JsonReader.hpp"

namespace orv::ReadoutSwitches {
namespace {

std::optional<Overrides> load(const std::string& file, bool setAside) {
    std::optional<Overrides> out;
    StoredFile::Options o;
    o.damagedEventId = "readouts.damaged";
    o.whatFollows = "that display setup follows the global switches";
    o.maxBytes = size_t(64) << 10;
    o.setAsideDamaged = setAside;
    (void)StoredFile::load(
        file,
        [&](const std::string& bytes, std::string& why) {
            const auto j = platform::jsonio::parseBounded(bytes);
            if (!j.is_object()) {
                why = "it is not a JSON object";
                return false;
            }
            Overrides o;
            for (const auto& [k, v] : j.items()) {
                if (!v.is_boolean()) {
                    why = "\"" + k + "\" is not on or off";
                    return false;
                }
                o[k] = v.get<bool>();
            }
            out = std::move(o);
            return true;
        },
        o);
    return out;
}

} // namespace

const std::vector<std::string>& keys() {
    static const std::vector<std::string> k = {"clockEnabled", "weatherEnabled", "batteryEnabled", "metricsEnabled"};
    return k;
}

std::string path(const std::string& id) {
    return DisplayProfiles::isConfigurationID(id) ? DisplayProfiles::inFolder("readouts-" + id + ".json")
                                                  : std::string();
}

std::optional<Overrides> overrides(const std::string& id) {
    const std::string file = path(id);
    if (file.empty()) return std::nullopt;
    return load(file, false);
}

bool hasOverride(const std::string& id) { return overrides(id).has_value(); }

void enableOverride(const std::string& id, const Overrides& seed) {
    const std::string file = path(id);
    if (file.empty()) return;
    nlohmann::json j = nlohmann::json::object(); // sorted keys
    try {
        for (const auto& [k, v] : seed) j[k] = v;
        const std::string bytes = j.dump();
        (void)load(file, true); // a damaged set is kept aside, never overwritten
        (void)StoredFile::save(file, bytes);
    } catch (const nlohmann::json::exception&) {
        // a key that is not UTF-8: nothing written
    }
}

void disableOverride(const std::string& id) {
    const std::string file = path(id);
    // Through the stored file, so a set still written behind cannot come back.
    if (!file.empty()) (void)StoredFile::remove(file);
}

void write(const std::string& key, bool value, const std::string& id) {
    auto set = overrides(id);
    if (!set) return;
    (*set)[key] = value;
    enableOverride(id, *set);
}

bool resolve(const std::string& key, const std::optional<Overrides>& overrides, bool global) {
    if (overrides)
        if (auto it = overrides->find(key); it != overrides->end()) return it->second;
    return global;
}

std::string activeID() {
    const auto uuids = DisplayProfiles::currentUUIDs();
    return uuids.empty() ? std::string() : DisplayProfiles::configurationID(uuids);
}

bool baseline(const std::string& key, bool fallback) {
    const bool global = platform::Defaults::standard().getBool(key).value_or(fallback);
    return resolve(key, overrides(activeID()), global);
}

bool isOn(const std::string& key, bool fallback) {
    if (ProfileServices::ruleValue)
        if (auto held = ProfileServices::ruleValue(key)) return *held;
    return baseline(key, fallback);
}

bool set(const std::string& key, bool value) {
    // A click's write: read back at once here, on disk a queued write later.
    const std::string id = activeID();
    if (auto existing = overrides(id)) {
        (*existing)[key] = value;
        StoredFile::WritesBehind behind;
        enableOverride(id, *existing);
        return true;
    }
    return platform::Defaults::standard().setSoon(key, platform::Value(value));
}

} // namespace orv::ReadoutSwitches
